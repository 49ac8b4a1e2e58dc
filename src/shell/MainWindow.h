#pragma once
// The main window: the hub that owns the registry, the run-time state and the
// shell's controls. Its handlers call into the subsystem folder that owns the
// behaviour; it holds no logic of its own beyond wiring.
#include "common/RunState.h"
#include "platform/AlarmBanner.h"
#include "platform/ComponentList.h"
#include "platform/MarkedTimer.h"
#include "registry/SerialText.h"
#include "registry/VariableRegistry.h"
#include "shell/SettingsRows.h"
#include "widgets/ScrollText.h"

#include <QLabel>
#include <QPoint>
#include <QPushButton>
#include <QScrollArea>
#include <QSqlDatabase>
#include <QStackedWidget>
#include <QToolButton>
#include <QWidget>
#include <array>
#include <optional>

namespace qr {

class Shell;

inline const QString DashboardConnection = QStringLiteral("DASHBOARD");

class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    Shell* shell = nullptr;  // the program's objects (set by the shell)
    RunState state;
    VariableRegistry registry;
    TagInitFlags TagInitFlags_;        // TagInitFlags
    HistoryServerSettings History;     // HistoryServerSettings
    SerialSettings ComPortSettings;
    SerialText ComData;                // the serial receive buffer (memo on a hidden side page)
    ComponentList components;          // the window's ordered component list

    // Controls the shell works with (names as the components are named).
    // The left notebook: page "Blank" at width 0 while the dashboard runs,
    // page "Menu" (the panel menu) at width 84, 352 wide while the editor is open.
    QStackedWidget* Notebook1 = nullptr;
    std::array<QPushButton*, 9> Menu{}; // Menu1 .. Menu9 on the page "Menu"
    QPushButton* fcShapeBtn1 = nullptr; // "View Log"
    QPushButton* bsSkinButton5 = nullptr; // "Hide Menu"
    QPushButton* QuitButton = nullptr;  // "Quit Application" (bsSkinButton8)
    QWidget* PanelMenu = nullptr;      // the bottom bar's "Open Menu" panel (holds Button2)
    QWidget* Panel2 = nullptr;         // the host panel behind DashboardPanel and ImgShoot
    QScrollArea* DashboardPanel = nullptr;
    QWidget* DashboardSurface = nullptr;
    QLabel* ImgShoot = nullptr;        // cover snapshot
    QLabel* TopBar = nullptr;
    AlarmBanner* PanAlarm = nullptr;
    QWidget* Panel5 = nullptr;         // bottom panel
    QPushButton* Button2 = nullptr;    // "Open Menu" / "About TALVO"
    QWidget* PanelTime = nullptr;      // clock panel; Tag 1 while the panel information window is shown
    QLabel* Label156 = nullptr;        // its label: "I" closed, "x" open
    QToolButton* MinimizeIcon = nullptr; // at the right of the top bar
    ScrollText* VrScrollText1 = nullptr; // news ticker

    // The main tick TimeEvent (80 ms, message kind), the alarm scan and the
    // outbox dispatcher.
    MarkedTimer* TimeEvent = nullptr;
    MarkedTimer* TimeAlarm = nullptr;
    MarkedTimer* TimeEmail = nullptr;

    QSqlDatabase DASHBOARD() const { return QSqlDatabase::database(DashboardConnection, false); }

    // Window geometry of the side areas used by the layout and the snapshot.
    int notebookWidth() const;
    QString notebookPage() const; // "Blank", "Menu"
    // Switches the left notebook to a page at a width and lays the window out again.
    void setNotebook(const QString& page, int width);
    void layoutAreas();

    // Quit command ("Quit Application"): confirmed, then closes in order.
    void quitCommand();
    // Set by an end that nobody can be asked about (a signal): the close
    // then leaves the editor's pages without a question.
    bool closingWithoutQuestions = false;
    // An end that nobody can be asked about (a signal): closes without a
    // question, also while a close of the window system still waits for the
    // answer to one (the session's end closes the window, then signals).
    void closeWithoutQuestions();

    // The error record to show once the program runs (SafeMode, or a history
    // server that could not be reached at start).
    QString PendingErrorNotice;

    settings::EditorCredentials EditorCredentials; // eUser / ePassword
    // The colour selected in the editor's "Background Color :" picker
    // eBackGroundColor. It is kept here because the picker's page is made
    // only when the editor first opens; the picker sets it when it changes,
    // and the start and every panel switch set it to the panel's colour.
    qint64 eBackGroundColor = 13421772;
    // Panel2 takes the colour selected in the picker and is repainted.
    void colourPanel2();
    int LandingPanelID = 1;
    double DateRangeFrom = 0; // the four date-range pickers the chart window copies
    double DateRangeTo = 0;
    ValueList MainDataNew;    // scratch list of the MQTT receive paths

signals:
    // The close was accepted and the window has stopped everything it runs:
    // the program ends with it (whatever other windows or waits are open).
    void closed();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildControls();
    bool topBarEvent(QEvent* e);
    // Stops what the window runs and tells that it closed, once.
    void endWindow();
    bool m_ended = false;
    std::optional<QPoint> m_dragOffset; // a left-button drag of the top bar where the platform moves nothing itself
};

} // namespace qr
