#pragma once
// TForm18: the pop-up panel window. It stays on top of the main window and
// shows one panel of the configuration database, either as run-time widgets
// (built once while the window is created, refreshed every 100 ms from the
// main window's values, answering clicks at once) or, when the panel's URL
// holds a web address, as one web page that is loaded again on every
// activation.
//
// The window is a second PanelHost: the dashboard's builder, refresh, write
// dialogs and clicks serve it with HostRole::PopUp. Several windows may be
// open at once; each has its own components, bindings, busy mark, timers
// and connection to the configuration database, and all of them read and
// write the main window's value lists.
//
// Where the pop-up's events and REST grids plug in (PopUpServices):
//   - installPasses(host, window) runs before the build; it may fill
//     host.passes.restClients / restResults (made during the build, in the
//     pop-up's pass order) and host.passes.chartPrefill.
//   - startEvents(window) runs after a finished build (it owns the event
//     rows' index pass, PopUpEventCount and the event timer); startRest
//     (window) right after it makes the REST grids and enables their poll
//     timers, also after a build that failed partway.
//   - showRest(window) makes a preview's REST grids and charts, unpolled.
//   - stopEvents(window) runs in the close query, with the refresh stop.
//   The REST components made by the passes belong to the window's
//   component list and end with the window.
//   A preview (LayoutPreview) runs only showRest and writes nothing.
#include "dashboard/PanelHost.h"
#include "dashboard/PopUpRequest.h"
#include "platform/ComponentList.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

namespace qr {

class MarkedTimer;
class TForm18;
class VariableRegistry;
class WebView;
class WritePaths;
struct RunState;

// Where a preview was left, in dashboard coordinates: what the editor's
// pop-up row takes back (PanelLeft, PanelTop, PanelWidth, PanelHeight).
struct PreviewPlace {
    int PanelLeft = 0;
    int PanelTop = 0;
    int PanelWidth = 0;
    int PanelHeight = 0;
};

// What the pop-up windows use of the main window and the program. Each
// function may be empty (a test fills what it needs).
struct PopUpServices {
    QString connectionName;             // the main window's configuration connection
    VariableRegistry* registry = nullptr; // CurrentValues, PreviousValues
    RunState* state = nullptr;          // NextPopUpPanel, ProgramFolder, WriteTargetName, ...
    WritePaths* writes = nullptr;       // the device and program write paths
    QWidget* mainWindow = nullptr;      // pop-ups at 0,0 are centred on it
    PanelHost* mainHost = nullptr;      // whose panel a pop-up's panel link switches

    std::function<bool()> readOnly;      // TagInit's EditModbus
    std::function<bool()> confirmWrites; // TagInit's EnableEvent
    std::function<bool()> lockPanel;     // TagInit's LockPanel
    std::function<bool()> editorOpen;    // the editor's side panel is shown
    // The operator login shared with the main window (dialog, messages,
    // operator name); true when it succeeded.
    std::function<bool()> login;
    std::function<void()> openDataLog;   // the data-log viewer
    std::function<void()> quit;          // the quit confirmation
    // "Set As Default Value For This Tag": the variable post of the default (name, value)
    std::function<void(const QString& name, const QString& value)> saveDefaultValue;
    std::function<void(const QString& line)> bannerLine; // the main window's banner
    // The dashboard's horizontal and vertical scroll positions and the
    // editor's side-panel width, for the preview's write-back.
    std::function<QPoint()> dashboardScroll;

    std::function<void(PanelHost& host, TForm18& window)> installPasses;
    std::function<void(TForm18&)> startEvents;
    std::function<void(TForm18&)> startRest;
    std::function<void(TForm18&)> showRest; // a preview's REST grids and charts, never polled
    std::function<void(TForm18&)> stopEvents;

    // Runs a modal window until it closes (QDialog::exec); a test may answer
    // in its place and close the window itself.
    std::function<void(TForm18&)> runModal;
    // Opens a further (non-modal) pop-up from a link inside a pop-up.
    std::function<void(const PopUpRequestGeometry&)> openNested;
};

class TForm18 : public QDialog {
    Q_OBJECT
public:
    static inline const QString FormName = QStringLiteral("Form18");
    static constexpr int DesignWidth = 774;
    static constexpr int DesignHeight = 461;
    // The editor's side panel shifts the dashboard this far to the right.
    static constexpr int EditorShift = 352;

    // Creates the window and builds the panel services.state->NextPopUpPanel
    // names. A preview builds the panel but starts no events, REST polling
    // or writes.
    TForm18(const PopUpServices& services, bool preview);
    ~TForm18() override;

    // --- state (the opener sets these after creation) ---
    bool LayoutPreview = false;
    bool FreeWhenClosed = false;
    int PopUpPanelID = 0;
    QString PopUpWebAddress;
    QPointer<WebView> PopUpWebView;
    // Hears where a preview was left when it closes.
    std::function<void(const PreviewPlace&)> previewWriteBack;

    PanelHost& host() { return *m_host; }
    ComponentList& components() { return m_components; }
    MarkedTimer* Timer1 = nullptr; // the value refresh
    bool PopUpBusy() const { return m_host->busy; }
    bool built() const { return m_built; } // the widget build ran to its end
    const PopUpServices& services() const { return m_services; }

    // The value text of CurrentValues entry i; empty for a bad index or an
    // entry without "=".
    QString IsiData(int i) const;

    void FormActivate();            // a web page is loaded afresh
    void FormCloseQuery();          // stops the timers, writes a preview's place back
    static QList<TForm18*> openWindows(); // every TForm18 that exists

protected:
    void done(int result) override;
    void closeEvent(QCloseEvent* e) override;
    bool event(QEvent* e) override;

private:
    void build();
    void buildWebPage(int panelId, qint64 colour, const QString& url);
    void buildWidgets(qint64 colour);

    PopUpServices m_services;
    ComponentList m_components;
    PanelHost* m_host = nullptr;
    QString m_connection; // this window's own configuration connection
    bool m_built = false;
    bool m_closeQueried = false;
};

} // namespace qr
