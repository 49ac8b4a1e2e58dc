/*
 * Runs the main timer's tick. TimeEventTimer returns at once while the window is busy, halted or
 * showing the editor. Otherwise it shows the last run's error once the start is done, keeps the
 * last-alarm window and the offline notice up to date, and then serves at most one deferred
 * request flagged elsewhere. Each serve clears its own flag before anything else, so a failure
 * later in it does not repeat on every tick. The windows a serve opens come through TickWindows
 * callbacks; programTickWindows fills them for the running program, and every call site allows one
 * to be empty.
 */
#include "shell/MainTick.h"

#include "history/viewers/TForm14.h"
#include "history/viewers/TForm28.h"
#include "shell/AlarmWiring.h"
#include "shell/LastErrorRecord.h"
#include "shell/ViewerWiring.h"
#include "shell/PopUpWiring.h"
#include "platform/ClickFilter.h"
#include "platform/SqlExec.h"
#include "common/AppException.h"
#include "dashboard/PanelHost.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/FileLog.h"
#include "platform/Notices.h"
#include "shell/PanelInfoWindow.h"
#include "shell/Shell.h"
#include "shell/WindowHandlers.h"
#include "text/DateTimeFormat.h"
#include "text/NumberFormat.h"

#include <QApplication>
#include <algorithm>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkInformation>
#include <QScreen>
#include <QSqlError>
#include <QSqlQuery>
#include <QVBoxLayout>
#include <QWidget>

namespace qr {

namespace {

// The selected style goes on the button of the panel switched to, and the plain style on the
// button it replaces.
const QString SelectedButton = QStringLiteral("background:#E3F4F4;"); // $F4F4E3
const QString PlainButton = QStringLiteral("background:#DDD9DA;");    // $DAD9DD


// The menu button of the panel on screen: the component at its row's
// ComponentID; for a pop-up panel the button of the panel that shows it.
QPushButton* currentPanelButton(MainWindow& w)
{
    // For a pop-up row (WebPanel non-zero), URL holds the name of the panel that shows it. That
    // panel's row, matched by caseless name with WebPanel 0, gives the button. The result is
    // nullptr when either row is missing or the component is no QPushButton.
    QSqlQuery q = execSql(w.DASHBOARD(), QStringLiteral("SELECT ComponentID, WebPanel, URL FROM TagPanel WHERE PanelID = ?"),
                       {w.state.CurrentPanelID});
    if (!q.next()) return nullptr;
    int component = q.value(0).toInt();
    if (q.value(1).toInt() != 0) {
        QSqlQuery parent = execSql(w.DASHBOARD(), QStringLiteral("SELECT ComponentID FROM TagPanel WHERE WebPanel = 0 AND caseless(PanelName) = caseless(?)"),
                                {q.value(2).toString()});
        if (!parent.next()) return nullptr;
        component = parent.value(0).toInt();
    }
    return qobject_cast<QPushButton*>(w.components.at(component));
}

void servePanelSwitch(Shell& s)
{
    MainWindow& w = *s.main;
    RunState& st = w.state;
    releaseMouseGrab();
    st.requests.PanelSwitchRequest = false;
    QPushButton* b = s.PanelSwitchButton;
    if (!b) return;
    const int panelId = ComponentList::tagOf(b);
    // Pressing the button of the panel already on screen switches nothing: it only closes the side
    // notebook and brings back the focus and the menu.
    if (panelId == st.CurrentPanelID) {
        closeSideNotebook(w);
        w.DashboardPanel->setFocus();
        w.PanelMenu->show();
        w.PanelTime->update();
        return;
    }
    // Looked up before GantiPanel runs, so it still names the button of the panel on screen now.
    QPushButton* shown = currentPanelButton(w);
    execSql(w.DASHBOARD(), QStringLiteral("UPDATE TagEvent SET EventAction = 0"));
    st.PanelReady = false;
    // Marks the start of the switch on the monotonic clock.
    st.RenderDuration = Clock::instance().monotonicMs();
    // A switch that does not happen leaves the buttons as they were.
    if (s.services.GantiPanel(panelId)) {
        b->setStyleSheet(SelectedButton);
        // The old button is reset only when it is a different one, so the button just selected is
        // not turned plain again.
        if (shown && shown != b) shown->setStyleSheet(PlainButton);
    }
    w.PanelTime->update();
}

// The side menu: the left notebook's page "Menu" opens in place of the
// bottom bar's "Open Menu" panel and closes again.
void serveMenuToggle(Shell& s)
{
    MainWindow& w = *s.main;
    releaseMouseGrab();
    s.main->state.requests.MenuToggleRequest = false;
    // While Button2 carries the about caption, the request opens the about box instead of the
    // menu.
    if (w.Button2->text() == QLatin1String("About TALVO")) {
        if (s.windows.showAboutBox) s.windows.showAboutBox();
        return;
    }
    // A notebook already open closes only when it shows the menu page; another page stays, but the
    // menu panel comes back either way.
    if (w.notebookWidth() != 0) {
        if (w.notebookPage() == QLatin1String("Menu")) closeSideNotebook(w);
        w.PanelMenu->show();
        w.PanelTime->update();
        return;
    }
    w.PanelMenu->hide();
    w.setNotebook(QStringLiteral("Menu"), SideMenuWidth);
    if (QPushButton* b = currentPanelButton(w)) b->setFocus();
    w.PanelTime->update();
}

void serveInfoBox(Shell& s)
{
    MainWindow& w = *s.main;
    RunState& st = w.state;
    releaseMouseGrab();
    st.requests.InfoBoxRequest = false;
    // PanelTime's tag marks the info window as open: it is 1 after opening and 0 after closing, so
    // each click on the clock toggles it. Label156 shows "x" while the window is open and "I"
    // while it is closed.
    if (ComponentList::tagOf(w.PanelTime) != 0) {
        if (w.Label156->text() == QLatin1String("x")) {
            w.Label156->move(6, 0);
            w.Label156->setText(QStringLiteral("I"));
            w.Label156->repaint();
        }
        ComponentList::setTag(w.PanelTime, 0);
        if (s.windows.closePanelInfo) s.windows.closePanelInfo();
        return;
    }
    // The row first: a statement refused (another program holds the file)
    // leaves the clock as it was, so the next click tries again.
    QSqlQuery q = execSql(w.DASHBOARD(), QStringLiteral("SELECT PanelName, CreateDateTime, LastModified FROM TagPanel WHERE PanelID = ?"),
                       {st.CurrentPanelID});
    w.Label156->move(4, -2);
    w.Label156->setText(QStringLiteral("x"));
    w.Label156->repaint();
    ComponentList::setTag(w.PanelTime, 1);
    PanelInfoText info;
    const QString dateMask = QStringLiteral("DDD, dd MMM YYYY  hh:nn:ss");
    // With no row (the panel is gone), the name and dates stay empty but the counts and render
    // time are still shown.
    if (q.next()) {
        info.mNamePanel = q.value(0).toString();
        // a panel never modified has no date: show nothing rather than the zero date
        auto date = [&](int column) { return q.value(column).isNull() ? QString() : FormatDateTime(dateMask, q.value(column).toDouble()); };
        info.mCreateDate = date(1);
        info.mLastModified = date(2);
    }
    const PanelHost* host = PanelHost::of(&w);
    const QString whole = QStringLiteral("#0");
    // The "#0" mask gives whole numbers, for example 12 labels become "12 Text Label.". A window
    // without a PanelHost shows 0 for each count.
    info.mTotalText = FormatFloat(whole, host ? host->PanelLabelCount : 0) + QStringLiteral(" Text Label.");
    info.mTotalItemTag = FormatFloat(whole, host ? host->PanelItemCount : 0) + QStringLiteral(" Item Tags.");
    info.mTotalImages = FormatFloat(whole, host ? host->PanelImageCount : 0) + QStringLiteral(" Images.");
    info.mRenderProcess = FormatFloat(whole, double(st.RenderDuration)) + QStringLiteral(" msec.");
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Places the window's corner 349 wide and 354 high in from the area's far edges. For
        // example, a 1920×1040 area at the origin gives (1571, 686).
        info.at = QPoint(area.width() - 349, area.height() - 354);
        // The window must leave the clock panel uncovered: a second click on
        // the clock is how the operator closes it again.
        const QRect clock(w.PanelTime->mapToGlobal(QPoint(0, 0)), w.PanelTime->size());
        if (w.PanelTime->isVisible() && QRect(info.at, QSize(349, 351)).intersects(clock))
            info.at.setY(std::max(area.top(), clock.top() - 351 - 2));
    }
    // True only when the surface's window colour is exactly white.
    info.buttonFaceColour = w.DashboardSurface->palette().color(QPalette::Window) == QColor(Qt::white);
    if (s.windows.showPanelInfo) s.windows.showPanelInfo(info);
}

void servePopUp(Shell& s)
{
    MainWindow& w = *s.main;
    releaseMouseGrab();
    w.state.requests.PopUpRequest = false;
    // Copied, so a request made while a modal window is open cannot change the one being served.
    const PopUpRequestGeometry g = s.PopUpRequestGeometry_;
    QString panelName;
    {
        QSqlQuery q = execSql(w.DASHBOARD(), QStringLiteral("SELECT PanelName FROM TagPanel WHERE PanelID = ?"), {g.IDPanel});
        if (!q.next()) return; // the panel no longer exists
        panelName = q.value(0).toString();
        // the statement ends here: left open across the window (a modal one
        // waits for the operator) it would hold the file's read lock, and
        // another program could not write it meanwhile
        q.finish();
    }
    // Set before either window opens; the chart window reads it as its panel id.
    w.state.NextPopUpPanel = g.IDPanel;
    // The match is case-sensitive and on any part of the name: "Boiler chart" opens the chart
    // window, while "Chart 1" opens a pop-up panel.
    if (!panelName.contains(QLatin1String("chart"))) {
        // The second argument is true when both left and top are 0; programTickWindows'
        // showPopUpPanel ignores it.
        if (s.windows.showPopUpPanel) s.windows.showPopUpPanel(g, g.PanelLeft == 0 && g.PanelTop == 0);
    } else if (s.windows.showChartWindow) {
        s.windows.showChartWindow();
    }
}

void endAfterLogin(Shell& s)
{
    // The device server is closed only when a device link exists and is wanted.
    if (s.deviceLink && s.deviceLink->DeviceLinkWanted && s.services.CloseDeviceServer) s.services.CloseDeviceServer();
    if (s.windows.endProgram) s.windows.endProgram();
}

void serveStartupLogin(Shell& s)
{
    MainWindow& w = *s.main;
    RunState& st = w.state;
    st.requests.StartupLoginRequest = false;
    // The tick is stopped while the modal login waits. VrEvent is paused and tagged only if it was
    // running, and is not resumed here.
    w.TimeEvent->setEnabled(false);
    MarkedTimer* events = s.data->VrEvent;
    if (events->enabled()) {
        events->setTag(tag::Paused);
        events->setEnabled(false);
    }
    execSql(w.DASHBOARD(), QStringLiteral("UPDATE TagEvent SET EventAction = 0"));

    const LoginResult login = operatorLogin(w.DASHBOARD(), s.windows.askLogin);
    // Cancel ends the program. A refusal shows its box first and then ends it too. In both cases
    // TimeEvent stays disabled.
    if (login.outcome == LoginOutcome::Cancelled) {
        endAfterLogin(s);
        return;
    }
    const QString user = login.user;
    if (login.outcome == LoginOutcome::Refused) {
        if (s.deviceLink && s.deviceLink->DeviceLinkWanted && s.services.CloseDeviceServer) s.services.CloseDeviceServer();
        Dialogs::instance().message(BoxKind::Error, QStringLiteral("You entered incoorect logon information.\n\rCheck your user name\n\nthen type your password again."));
        if (s.windows.endProgram) s.windows.endProgram();
        return;
    }
    st.OperatorName = user;
    w.registry.setOperator(user);
    // Switches to the lowest PanelID marked as a landing panel; with none, the screen stays as it
    // is.
    QSqlQuery landing = execSql(w.DASHBOARD(), QStringLiteral("SELECT PanelID FROM TagPanel WHERE LandingPanel <> 0 ORDER BY PanelID LIMIT 1"));
    if (landing.next()) {
        releaseMouseGrab();
        st.RenderDuration = Clock::instance().monotonicMs();
        st.PanelReady = false;
        s.services.GantiPanel(landing.value(0).toInt());
        w.PanelTime->update();
    }
    w.TimeEvent->setEnabled(true);
}

void refreshLastAlarm(Shell& s)
{
    TickWindows& t = s.windows;
    // Without the lastAlarmIsOpen callback, the last-alarm window is neither opened nor refreshed.
    if (!t.lastAlarmIsOpen) return;
    const qint64 now = Clock::instance().monotonicMs();
    if (t.lastAlarmIsOpen()) {
        // An open window is refreshed at most once every 60000 ms. For example, opened at 5000, it
        // is next refreshed on the first tick after 65000.
        if (now - s.LastAlarmTag > 60000) {
            s.LastAlarmTag = now;
            if (t.refreshLastAlarm) t.refreshLastAlarm();
        }
        return;
    }
    // Stamped at opening, so the first refresh comes a minute later. A window that is closed is
    // opened again on every tick.
    s.LastAlarmTag = now;
    try {
        if (t.openLastAlarm) t.openLastAlarm();
    } catch (const AppException&) {
        if (t.closeLastAlarm) t.closeLastAlarm();
        FileLog::write(QStringLiteral("MariaDB SQL Server Fail To Connecting"));
    }
}

void offlineNotice(Shell& s)
{
    // A missing callback counts as online; otherwise the notice is shown on every tick that
    // reports offline.
    if (!s.windows.online || s.windows.online()) return;
    Notices::instance().show(QString(), QStringLiteral("<P align=\"center\"><b>WARNING</b></P>\n"
                                                       "<br>\n"
                                                       "Please Check Your Internet Connection,\n"
                                                       " TALVO Quantrove Now Is OFFLINE!"));
}

} // namespace

void TimeEventTimer(Shell& shell)
{
    MainWindow& w = *shell.main;
    RunState& st = w.state;
    if (w.TimeEvent->stopMarked()) return;
    // The editor is recognised by the notebook being exactly EditorNotebookWidth wide.
    if (st.PanelBusy == 1 || st.RuntimeHalted || w.notebookWidth() == EditorNotebookWidth) return;

    // the notice of the last run's error waits for the start to be done
    if (!st.StartupWaiting && (st.SafeMode || !w.PendingErrorNotice.isNull())) {
        w.DashboardPanel->show();
        w.ImgShoot->hide();
        w.DashboardPanel->raise();
        // Disabled so that no tick runs while the modal box waits.
        w.TimeEvent->setEnabled(false);
        // The record shown here is cleared before the box opens: an error
        // that the policy records while the box is open (a timer that raises
        // meanwhile) belongs to the next start and must survive. A file
        // another program holds is not waited for here.
        clearErrorWhenFree(shell);
        Dialogs::instance().message(BoxKind::Error,
                                    QStringLiteral("Hello, Please Edit Your Panel Configuration.\r\nBecause Last Used Found an Error : \r\n\r\n")
                                        + w.PendingErrorNotice);
        // Both marks are cleared only after the box, so the notice shows once for each start.
        st.SafeMode = false;
        w.PendingErrorNotice = QString();
        // a quit while the box was open has stopped the program meanwhile
        if (st.PanelBusy != 1) w.TimeEvent->setEnabled(true);
        return;
    }

    if (w.TagInitFlags_.ShowDateTime && st.HistoryServerReady) refreshLastAlarm(shell);
    offlineNotice(shell);

    DeferredRequests& r = st.requests;
    // The else-if chain serves one request per tick, in this priority, and the rest wait for later
    // ticks. The start-up login also waits until a panel is ready.
    if (r.MenuToggleRequest) serveMenuToggle(shell);
    else if (r.PanelSwitchRequest) servePanelSwitch(shell);
    else if (r.InfoBoxRequest) serveInfoBox(shell);
    else if (r.PopUpRequest) servePopUp(shell);
    else if (r.StartupLoginRequest && st.PanelReady) serveStartupLogin(shell);
}

namespace {

bool platformOnline()
{
    // Static, so the backend is loaded once, on the first call.
    static const bool loaded = QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    const QNetworkInformation* info = loaded ? QNetworkInformation::instance() : nullptr;
    // No backend or unknown reachability counts as online, so the notice appears only on a
    // definite state other than Online.
    if (!info || info->reachability() == QNetworkInformation::Reachability::Unknown) return true;
    return info->reachability() == QNetworkInformation::Reachability::Online;
}

QWidget* findTopLevel(const QString& name)
{
    // Returns the first top-level widget with that object name, or nullptr.
    for (QWidget* t : QApplication::topLevelWidgets())
        if (t->objectName() == name) return t;
    return nullptr;
}

} // namespace

TickWindows programTickWindows(Shell& shell)
{
    MainWindow* main = shell.main.get();
    TickWindows t;
    t.online = platformOnline;
    t.showAboutBox = [] {
        // An open about box is reused. WA_DeleteOnClose destroys it on close, so the next request
        // builds a new one.
        QWidget* box = findTopLevel(QStringLiteral("Form30"));
        if (!box) {
            box = new QWidget(nullptr, Qt::Tool);
            box->setObjectName(QStringLiteral("Form30"));
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setWindowTitle(QStringLiteral("About TALVO Quantrove"));
            auto* layout = new QVBoxLayout(box);
            auto* title = new QLabel(QStringLiteral("TALVO Quantrove for Industrial IoT"), box);
            QFont bold = title->font();
            bold.setBold(true);
            bold.setPointSizeF(bold.pointSizeF() * 1.3);
            title->setFont(bold);
            layout->addWidget(title);
            layout->addWidget(new QLabel(QStringLiteral("Version %1, built with Qt %2, running on Qt %3")
                                             .arg(QStringLiteral(QR_VERSION), QStringLiteral(QT_VERSION_STR),
                                                  QString::fromLatin1(qVersion())),
                                         box));
            layout->addWidget(new QLabel(QStringLiteral("Dashboards of live plant values, alarms, events and history;\n"
                                                        "devices through the Korvane server, MQTT, REST, DDE and serial ports."),
                                         box));
            auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, box);
            QObject::connect(buttons, &QDialogButtonBox::rejected, box, &QWidget::close);
            layout->addWidget(buttons);
        }
        box->show();
        box->raise();
    };
    t.showPanelInfo = [&shell, main](const PanelInfoText& info) {
        // A new window each time, with no parent. Its quit goes to the main window and its edit
        // goes to infoWindowEditPanel.
        auto* f = new PanelInfoWindow(info);
        f->onQuit = [main] { main->quitCommand(); };
        f->onEditPanel = [&shell] { infoWindowEditPanel(shell); };
        f->show();
    };
    // delete on nullptr does nothing, so a close with no window open is harmless.
    t.closePanelInfo = [] { delete findTopLevel(QStringLiteral("Form19")); };
    // Both go through openPopUpWindow and differ only in its third argument.
    t.showPopUpPanel = [&shell](const PopUpRequestGeometry& g, bool) { openPopUpWindow(shell, g, true); };
    t.showPopUpWindow = [&shell](const PopUpRequestGeometry& g) { openPopUpWindow(shell, g, false); };
    t.showChartWindow = [&shell, main] {
        ChartWindowHost host;
        host.history = &main->History;
        host.banner = main->PanAlarm;
        host.configConnection = DashboardConnection;
        host.programFolder = main->state.ProgramFolder;
        host.panelId = main->state.NextPopUpPanel;
        host.periodFrom = &main->DateRangeFrom;
        host.periodTo = &main->DateRangeTo;
        host.registry = &main->registry;
        host.TimeAlarm = main->TimeAlarm;
        // The alarm fields are filled only when shell.alarms exists; the scan pointer is taken now
        // and checked for null when the points are rebuilt.
        if (shell.alarms) {
            host.wave = &shell.alarms->abcWaveFile1;
            AlarmScan* scan = shell.alarms->scan.get();
            host.alarmPointsRebuilt = [scan] {
                if (scan) scan->reload();
            };
        }
        host.openDataLog = [main](int variableId) {
            if (TForm14* viewer = openDataLogViewer(*main)) viewer->showVariableMap(variableId);
        };
        TForm28 f(host, main);
        if (f.variableId() == 0) return; // no variable: the window closes at once
        // its history is read meanwhile; without it the window closes itself
        f.move(main->geometry().center() - QPoint(f.width() / 2, f.height() / 2));
        f.exec();
    };
    t.askLogin = [main] { return askLogin(main); };
    t.endProgram = [main] {
        main->close();
        // The main window closes first, then the event loop ends with exit code 0.
        QCoreApplication::exit(0);
    };
    return t;
}

void infoWindowEditPanel(Shell& shell)
{
    MainWindow& w = *shell.main;
    // Puts the clock back to its closed mark, as closing the info window does, so the next click
    // opens a fresh one. Only x is reset; y is kept.
    w.Label156->move(6, w.Label156->y());
    w.Label156->setText(QStringLiteral("I"));
    ComponentList::setTag(w.PanelTime, 0);
    // Without an EditPanel service, only the clock mark is reset and PanelReady is left as it was.
    if (!shell.services.EditPanel) return;
    w.state.PanelReady = false;
    shell.services.EditPanel();
}

} // namespace qr
