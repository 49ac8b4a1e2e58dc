#include "shell/RunQuantrove.h"

#include "common/AppException.h"
#include "dashboard/DesignGrid.h"
#include "dashboard/SurfaceReach.h"
#include "dashboard/PanelHost.h"
#include "dashboard/PanelSwitch.h"
#include "editor/EditorSidePanel.h"
#include "editor/pages/PanelPage.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionGuard.h"
#include "platform/FileLog.h"
#include "platform/SqlExec.h"
#include "shell/EditPanel.h"
#include "shell/ActionWiring.h"
#include "shell/EventIndexPass.h"
#include "shell/ExceptionPolicy.h"
#include "shell/MenuButtons.h"
#include "shell/RestartSteps.h"
#include "shell/Shell.h"
#include "shell/ShellOptions.h"
#include "shell/Startup.h"
#include "shell/VariableCounts.h"
#include "shell/WindowHandlers.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSqlQuery>

namespace qr {

namespace {

std::optional<StartPanel> panelRow(QSqlDatabase db, const QString& where, const QVariant& key)
{
    QSqlQuery q = execSql(db, QStringLiteral("SELECT PanelID, PanelName, BackgroundColor FROM TagPanel WHERE ") + where
                              + QStringLiteral(" ORDER BY PanelID LIMIT 1"),
                      {key});
    if (!q.next()) return std::nullopt;
    return StartPanel{true, q.value(0).toInt(), q.value(1).toString(), q.value(2).toLongLong(), false};
}

// What the Panel page holds when "Run Quantrove" is pressed, saved or not.
struct PopUpMarks {
    bool ticked = false; // the pop-up check box
    QString urlEdit;     // the parent name edit
    bool known = false;  // the page exists (else the stored row decides alone)
};

PopUpMarks popUpMarks(Shell& s)
{
    PopUpMarks m;
    EditorSidePanel* panel = s.editor ? s.editor->Panel1.data() : nullptr;
    if (PanelPage* page = panel ? panel->findChild<PanelPage*>() : nullptr) {
        m.ticked = page->cbWebPanel->isChecked();
        m.urlEdit = page->bsSkinDBEdit4->text();
        m.known = true;
    }
    return m;
}

StartPanel fallbackPanel(MainWindow& w, int editedId)
{
    if (auto own = panelRow(w.DASHBOARD(), QStringLiteral("PanelID = ?"), editedId)) return *own;
    const StartPanel start = chooseStartPanel(w, w.LandingPanelID);
    if (!start.found) throw databaseError(QStringLiteral("There is no panel to show."));
    return start;
}

// The panel to show: the edited one, or for a pop-up panel (stored so, or
// ticked on the Panel page) the panel its URL names when both the stored URL
// and the edit hold a name. A pop-up panel lacking either is made an
// ordinary panel; a name that leads nowhere falls back to the edited panel,
// then to the start panel, so the restart always has a panel to build.
StartPanel choosePanel(MainWindow& w, int editedId, const PopUpMarks& marks)
{
    QSqlDatabase db = w.DASHBOARD();
    QSqlQuery q = execSql(db, QStringLiteral("SELECT PanelName, WebPanel, URL FROM TagPanel WHERE PanelID = ?"), {editedId});
    if (q.next()) {
        const bool popUp = q.value(1).toInt() != 0 || marks.ticked;
        const QString url = q.value(2).toString();
        const QString urlEdit = marks.known ? marks.urlEdit : url;
        if (popUp && (url.trimmed().isEmpty() || urlEdit.trimmed().isEmpty()))
            execSql(db, QStringLiteral("UPDATE TagPanel SET WebPanel = 0 WHERE PanelID = ?"), {editedId});
        else if (popUp)
            if (auto parent = panelRow(db, QStringLiteral("caseless(PanelName) = caseless(?)"), url)) return *parent;
    }
    return fallbackPanel(w, editedId);
}

// What the steps share: the panel that was edited, the Panel page's marks
// and the panel chosen to show.
struct RestartContext {
    int editedId = 0;
    PopUpMarks marks;
    std::optional<StartPanel> shown;
    qint64 pressedMs = 0; // when "Run Quantrove" was pressed, for the render time
};

// The restart as named steps, in the order of their dependencies. Only
// steps marked so run while another program holds the configuration file;
// a step that waited runs again with every later step that builds on it.
std::vector<RestartStep> restartSteps(Shell& s)
{
    MainWindow& w = *s.main;
    DataScreen& d = *s.data;
    RunState& st = w.state;
    auto c = std::make_shared<RestartContext>();
    c->editedId = st.CurrentPanelID;
    c->marks = popUpMarks(s);
    const auto db = [&w] { return w.DASHBOARD(); };
    const auto host = [&w] { return w.findChild<PanelHost*>(); };
    const auto panel = [&s] { return s.editor ? s.editor->Panel1.data() : nullptr; };
    constexpr bool screen = true, file = false, once = true, again = false;

    std::vector<RestartStep> steps;
    const auto add = [&steps](const char* name, bool screenOnly, bool runOnce, std::function<void()> run) {
        steps.push_back({QString::fromLatin1(name), screenOnly, runOnce, std::move(run)});
    };
    add("design mode left", screen, again, [c, &st, &w, host] {
        st.DesignMode = false;
        if (PanelHost* h = host()) {
            setShowGrid(*h, false);
            setSurfaceReachesWidgets(*h, false);
        }
        c->pressedMs = Clock::instance().monotonicMs();
        st.ChartFeedReady = false;
        w.registry.ValuesProduced = false;
        // an event pass starts from the rows read below, never from the last ones
        st.EventRowCount = 0;
    });
    add("history settings", file, again, [&w, db] { w.History = settings::readHistoryServerSettings(db()); });
    add("companion server", file, again, [&s, db] {
        s.services.DeviceLinkProbe(deviceVariableCount(db()));
    });
    add("panel change time", file, once, [c, db] {
        execSql(db(), QStringLiteral("UPDATE TagPanel SET LastModified = ? WHERE PanelID = ?"), {Clock::instance().now(), c->editedId});
    });
    // Leaving a page and closing the pages read its rows again.
    add("editor pages", file, again, [panel] {
        if (EditorSidePanel* p = panel()) p->showFirstPage();
    });
    add("panel choice", file, again, [c, &w] {
        c->shown.reset();
        try {
            c->shown = choosePanel(w, c->editedId, c->marks);
        } catch (...) {
            c->shown = fallbackPanel(w, c->editedId);
            throw;
        }
    });
    add("editor pages closed", file, again, [panel] {
        if (EditorSidePanel* p = panel()) p->closePages();
    });
    add("editor closed", screen, again, [&st, panel] {
        st.RuntimeHalted = false;
        st.SuppressEditorScroll = true;
        st.LoadingEditor = false;
        if (EditorSidePanel* p = panel()) p->hide();
    });
    add("screen", screen, again, [&s, &w] {
        s.services.ReCleanDashboard(true);
        closeSideNotebook(w);
        w.PanelMenu->show();
        s.services.StopRestPollTimers();
        // The design mode's placeholders are no run-time widgets: the panel
        // is built from nothing.
        if (PanelHost* h = w.findChild<PanelHost*>()) SweepDashboard(*h);
        w.ComData.clear();
    });
    // Serial port, first pass: opened again with the siren row's settings.
    add("serial port settings", file, again, [&s, &w, db] {
        if (serialVariableCount(db()) < 1) return;
        w.ComPortSettings = settings::serialSettingsFromTagAlarm(db(), w.ComPortSettings);
        if (s.ComPort->isOpen()) return;
        s.configureComPort(w.ComPortSettings);
        if (!s.openComPort()) Dialogs::instance().message(BoxKind::Error, QStringLiteral("Cannot Open Com Port, Please Cek.."));
    });
    add("dashboard", file, again, [c, &s, &w, &st, host] {
        if (PanelHost* h = host()) SweepDashboard(*h); // what a run before left half built
        if (c->shown) applyStartPanel(w, *c->shown); // CurrentPanelID, its menu button highlighted, its colour
        applyBottomBar(w);
        st.SuppressEditorScroll = false;
        s.services.RebuildDashboard();
    });
    add("variables", file, again, [&s] { s.services.ReloadModbus(); });
    add("value bindings", file, again, [&s] { s.services.BindWidgetValueIndexes(); });
    add("events", file, again, [&st, &w, db] {
        st.EventRowCount = countEventRows(db(), st.CurrentPanelID);
        if (st.EventRowCount > 0 && !st.SafeMode)
            EventIndexPass(db(), st.CurrentPanelID, w.registry, w.components, w.DashboardSurface, sharedEventParts(w));
    });
    add("MQTT client", file, once, [&s] { Startup::MakeMqttClient(s); });
    add("acquisition", file, again, [&s, &w, &d] {
        // The halt slowed these two down to park them; they run at their own
        // pace again, not at the parked one.
        d.TimeDDE->setInterval(500);
        w.TimeEmail->setInterval(100);
        s.services.PlayTimer();
    });
    // The history probe as at start-up, off the main thread: a server set up
    // meanwhile (or back) starts the logger and names the logged variables.
    add("history probe", file, again, [&s] { s.services.ProbeHistory(); });
    add("REST polling", file, again, [&s] { s.services.EnableRestPollTimers(); });
    add("ticks", screen, again, [c, &st, &w, &d] {
        st.RenderDuration = Clock::instance().monotonicMs() - c->pressedMs;
        st.PanelBusy = 0;
        st.PanelReady = true;
        st.RuntimeHalted = false;
        if (st.EventRowCount > 0 && !st.SafeMode) {
            d.VrEvent->setTag(tag::Running);
            d.VrEvent->setEnabled(true);
        }
        w.DashboardPanel->raise();
        w.TimeEvent->setTag(tag::Running);
        w.TimeEvent->setEnabled(true);
        d.TimerShowVal->setTag(tag::Running);
        d.TimerShowVal->setEnabled(true);
        w.ImgShoot->hide();
        w.DashboardPanel->show();
        w.ComData.clear();
    });
    add("value refresh", screen, again, [&s] { s.services.TimerShowValTimer(); });
    add("serial port", file, again, [&s] { Startup::OpenSerialPort(s); });
    add("built-in broker", file, again, [&s] { Startup::StartBuiltInBroker(s, false); });
    return steps;
}

// The last resort when the restart itself broke outside its steps: the
// ticks and the screen come back, so the program stays usable and quit
// stays possible.
void resumeAfterFailure(Shell& s)
{
    MainWindow& w = *s.main;
    RunState& st = w.state;
    st.DesignMode = false;
    st.LoadingEditor = false;
    st.SuppressEditorScroll = false;
    if (s.editor && s.editor->Panel1) s.editor->Panel1->hide();
    closeSideNotebook(w);
    w.PanelMenu->show();
    st.PanelBusy = 0;
    st.PanelReady = true;
    st.RuntimeHalted = false;
    w.TimeEvent->setTag(tag::Running);
    w.TimeEvent->setEnabled(true);
    s.data->TimerShowVal->setTag(tag::Running);
    s.data->TimerShowVal->setEnabled(true);
    w.ImgShoot->hide();
    w.DashboardPanel->show();
    w.DashboardPanel->raise();
}

} // namespace

void Button1Click(Shell& s)
{
    if (!s.main->state.DesignMode) return;
    try {
        runRestartSteps(s, restartSteps(s), EditorLeftLogLine, EditorLeftAfterFailureLogLine);
    } catch (...) {
        const CaughtError failed = describe(std::current_exception());
        logException(failed);
        resumeAfterFailure(s);
        FileLog::write(EditorLeftAfterFailureLogLine + QStringLiteral(": ") + failed.message);
        Dialogs::instance().message(BoxKind::Error, failed.message);
    }
}

} // namespace qr
