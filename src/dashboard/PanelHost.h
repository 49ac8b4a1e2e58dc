#pragma once
// A window that shows a dashboard panel: the main window is one host, a
// pop-up panel window another. The builder and the value refresh work only
// through this, so both windows share one builder and one refresh and differ
// only in what they plug in here.
#include "dashboard/RestClientTable.h"
#include "dashboard/WidgetBinding.h"
#include "dashboard/WidgetHandlers.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <functional>

class QLabel;
class QWidget;

namespace qr {

class AlarmBanner;
class ComponentList;
class MarkedTimer;
class VariableRegistry;
struct RunState;
struct ItemRow;

// Build passes that other Parts of the dashboard supply; each is empty until
// that Part plugs it in.
struct BuildPasses {
    std::function<void(class PanelHost&)> restClients;   // REST clients and RestClientTable
    std::function<void(class PanelHost&)> restResults;   // result tables, grids and charts
    std::function<void(class PanelHost&)> webViews;      // web views "WebBrowser" + ID
    // Fills a new strip-chart channel from history. Without it the channel
    // starts with one point 0, as it does while no history server is ready.
    std::function<void(class PanelHost&, QWidget* scope, int channel, const ItemRow& row)> chartPrefill;
};

// What a panel switch asks of the window around the dashboard: its snapshot,
// its side menu and background, the event rows' index pass, the data
// module's timers, and how a failure is told. Each may be empty.
struct PanelSwitchHooks {
    std::function<void()> coverSnapshot;          // the snapshot over the dashboard; raises when it cannot be taken
    std::function<void()> uncover;                // dashboard shown and in front, snapshot hidden
    std::function<void(qint64 colour)> applyBackground; // the panel's BackgroundColor (a TColor)
    std::function<void()> closeSideMenu;          // editor notebook closed, bottom-bar menu shown
    std::function<int(int panelId)> countEventRows;
    std::function<void(int panelId)> eventIndexPass;
    std::function<MarkedTimer*(const QString& name)> findTimer; // the data module's timers ("JSONData" + ID)
    std::function<void()> enableRestPollTimers;   // the shown panel's poll timers
    std::function<void(int panelId)> panelMissing; // a switch named a panel that does not exist
    std::function<void(const QString& text)> switchFailed; // a switch failed and was undone
};

// Which window a host is. The pop-up panel window shares the builder, the
// refresh and the clicks with the main window; where it behaves differently
// those classes ask this.
enum class HostRole {
    MainWindow,
    // A pop-up panel window: it shows one fixed panel (shownPanelId), builds
    // its REST clients after the labels and its web views always (with the
    // variables of the address filled in), refreshes under its own busy
    // mark, acts on clicks at once and opens nested pop-ups without waiting.
    PopUp,
};

class PanelHost : public QObject {
    Q_OBJECT
public:
    explicit PanelHost(QObject* parent = nullptr) : QObject(parent) { setObjectName(QStringLiteral("PanelHost")); }

    // --- Where the widgets live and what the build and refresh read ---
    ComponentList* components = nullptr; // the window's ordered component list (owner)
    QWidget* surface = nullptr;          // parent of every run-time widget
    QWidget* panel = nullptr;            // DashboardPanel: shown by the refresh after a build
    QWidget* cover = nullptr;            // ImgShoot: the snapshot over a panel being rebuilt
    AlarmBanner* banner = nullptr;       // PanAlarm: cleared by a build (may be none)
    QWidget* newsTicker = nullptr;       // VrScrollText1: its "text" property (may be none)
    QString connectionName;              // the configuration database connection
    VariableRegistry* registry = nullptr; // CurrentValues read by the build and the refresh
    RunState* state = nullptr;           // flags read and written (CurrentPanelID, PanelReady, ...)
    MarkedTimer* refreshTimer = nullptr; // TimerShowVal: its Tag 99 stops a pass
    MarkedTimer* eventTimer = nullptr;   // VrEvent: stopped and restarted by a panel switch
    PanelSwitchHooks switchHooks;

    HostRole role = HostRole::MainWindow;
    int shownPanelId = 0; // PopUpPanelID of a pop-up host
    bool busy = false;    // PopUpBusy: a pop-up's build or refresh pass runs

    // Questions about the window that only its owner can answer.
    std::function<bool()> editorOpen;      // the editor notebook is 352 pixels wide
    std::function<bool()> readOnly;        // TagInit's EditModbus
    std::function<bool()> showNewsTicker;  // TagInit's ShowNewsTicker
    std::function<bool()> mainTickEnabled; // the main tick TimeEvent runs

    WidgetHandlers handlers;
    BuildPasses passes;

    // --- What a build produces ---
    WidgetBindings bindings;             // WidgetBindings
    RestClientTable rest;                // RestClientTable
    QPointer<QWidget> TemplateWebView;   // last web view built with "{" in its address
    int PanelLabelCount = 0;
    int PanelItemCount = 0;
    int PanelImageCount = 0;

    // Records whose conversion failed once, by record and error kind, so the
    // file log gets one line each and the pass goes on.
    QSet<QString> loggedFailures;

    QSqlDatabase database() const { return QSqlDatabase::database(connectionName, false); }
    bool isEditorOpen() const { return editorOpen && editorOpen(); }
    bool isReadOnly() const { return readOnly && readOnly(); }
    bool isPopUp() const { return role == HostRole::PopUp; }
    // The panel the host shows: the main window's CurrentPanelID, or the
    // pop-up's own panel.
    int panelId() const;

    // The host that serves a window (a PanelHost child of it), or none.
    static PanelHost* of(const QObject* window);
};

} // namespace qr
