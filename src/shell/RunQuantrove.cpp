#include "shell/RunQuantrove.h"

#include "common/AppException.h"
#include "dashboard/DesignGrid.h"
#include "dashboard/PanelHost.h"
#include "dashboard/PanelSwitch.h"
#include "editor/EditorSidePanel.h"
#include "editor/pages/PanelPage.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionGuard.h"
#include "platform/FileLog.h"
#include "shell/EditPanel.h"
#include "shell/EventIndexPass.h"
#include "shell/ExceptionPolicy.h"
#include "shell/MenuButtons.h"
#include "shell/MqttClientRetry.h"
#include "shell/Shell.h"
#include "shell/ShellOptions.h"
#include "shell/Startup.h"
#include "shell/WindowHandlers.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSqlError>
#include <QSqlQuery>

namespace qr {

namespace {

QSqlQuery run(QSqlDatabase db, const QString& sql, const QVariantList& values = {})
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant& v : values) q.addBindValue(v);
    if (!q.exec()) throw databaseError(q.lastError().text());
    return q;
}

int count(QSqlDatabase db, const QString& sql)
{
    QSqlQuery q = run(db, sql);
    return q.next() ? q.value(0).toInt() : 0;
}

std::optional<StartPanel> panelRow(QSqlDatabase db, const QString& where, const QVariant& key)
{
    QSqlQuery q = run(db, QStringLiteral("SELECT PanelID, PanelName, BackgroundColor FROM TagPanel WHERE ") + where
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
    QSqlQuery q = run(db, QStringLiteral("SELECT PanelName, WebPanel, URL FROM TagPanel WHERE PanelID = ?"), {editedId});
    if (q.next()) {
        const bool popUp = q.value(1).toInt() != 0 || marks.ticked;
        const QString url = q.value(2).toString();
        const QString urlEdit = marks.known ? marks.urlEdit : url;
        if (popUp && (url.trimmed().isEmpty() || urlEdit.trimmed().isEmpty()))
            run(db, QStringLiteral("UPDATE TagPanel SET WebPanel = 0 WHERE PanelID = ?"), {editedId});
        else if (popUp)
            if (auto parent = panelRow(db, QStringLiteral("PanelName = ?"), url)) return *parent;
    }
    return fallbackPanel(w, editedId);
}

// Runs the restart's steps one by one: a step that fails is logged and the
// next one runs all the same, so that everything the editor's entry halted
// comes back whatever failed on the way. The first error is kept to be shown.
class Steps {
public:
    template <typename F>
    void operator()(F&& step)
    {
        try {
            step();
        } catch (...) {
            const CaughtError e = describe(std::current_exception());
            logException(e);
            if (!first) first = e;
        }
    }
    std::optional<CaughtError> first;
};

std::optional<CaughtError> restart(Shell& s)
{
    MainWindow& w = *s.main;
    DataScreen& d = *s.data;
    RunState& st = w.state;
    QSqlDatabase db = w.DASHBOARD();
    PanelHost* host = w.findChild<PanelHost*>();
    EditorSidePanel* panel = s.editor ? s.editor->Panel1.data() : nullptr;
    const int editedId = st.CurrentPanelID;
    const PopUpMarks marks = popUpMarks(s);
    Steps step;

    st.DesignMode = false;
    step([&] { w.History = settings::readHistoryServerSettings(db); });
    step([&] {
        s.services.DeviceLinkProbe(count(db, QStringLiteral("SELECT count(*) FROM TagVariable WHERE substr(Scaling,1,1) = '*'")));
    });
    if (host) setShowGrid(*host, false);
    st.RenderDuration = Clock::instance().monotonicMs();
    st.ChartFeedReady = false;
    w.registry.ValuesProduced = false;

    step([&] { run(db, QStringLiteral("UPDATE TagPanel SET LastModified = ? WHERE PanelID = ?"), {Clock::instance().now(), editedId}); });
    if (panel) panel->showFirstPage();
    std::optional<StartPanel> shown;
    step([&] { shown = choosePanel(w, editedId, marks); });
    if (!shown) step([&] { shown = fallbackPanel(w, editedId); });

    if (panel) step([&] { panel->closePages(); });
    st.RuntimeHalted = false;
    st.SuppressEditorScroll = true;
    st.LoadingEditor = false;
    if (panel) panel->hide();
    step([&] { s.services.ReCleanDashboard(true); });
    closeSideNotebook(w);
    w.PanelMenu->show();
    step([&] { s.services.StopRestPollTimers(); });
    // The design mode's placeholders are no run-time widgets: the panel is
    // built from nothing.
    if (host) step([&] { SweepDashboard(*host); });

    if (shown) applyStartPanel(w, *shown); // CurrentPanelID, its menu button highlighted, its colour
    step([&] { applyBottomBar(w); });
    st.SuppressEditorScroll = false;
    w.ComData.clear();

    // Serial port, first pass: opened again with the siren row's settings.
    step([&] {
        if (count(db, QStringLiteral("SELECT count(*) FROM TagVariable WHERE Scaling LIKE 'COM%'")) < 1) return;
        w.ComPortSettings = settings::serialSettingsFromTagAlarm(db, w.ComPortSettings);
        if (s.ComPort->isOpen()) return;
        s.configureComPort(w.ComPortSettings);
        if (!s.openComPort()) Dialogs::instance().message(BoxKind::Error, QStringLiteral("Cannot Open Com Port, Please Cek.."));
    });

    step([&] { s.services.RebuildDashboard(); });
    step([&] { s.services.ReloadModbus(); });
    step([&] { s.services.BindWidgetValueIndexes(); });

    step([&] {
        st.EventRowCount = countEventRows(db, st.CurrentPanelID);
        if (st.EventRowCount > 0 && !st.SafeMode)
            EventIndexPass(db, st.CurrentPanelID, w.registry, w.components, w.DashboardSurface);
    });

    step([&] { makeMqttClientOrRetry(s); });
    // The halt slowed these two down to park them; they run at their own
    // pace again, not at the parked one.
    d.TimeDDE->setInterval(500);
    w.TimeEmail->setInterval(100);
    step([&] { s.services.PlayTimer(); });
    // The history probe as at start-up, off the main thread: a server set up
    // meanwhile (or back) starts the logger and names the logged variables.
    step([&] { s.services.ProbeHistory(); });

    st.RenderDuration = Clock::instance().monotonicMs() - st.RenderDuration;
    st.PanelBusy = 0;
    st.PanelReady = true;
    st.RuntimeHalted = false;
    step([&] { s.services.EnableRestPollTimers(); });
    if (st.EventRowCount > 0 && !st.SafeMode) {
        d.VrEvent->setTag(tag::Running);
        d.VrEvent->setEnabled(true);
    }
    w.DashboardPanel->raise();
    w.TimeEvent->setTag(tag::Running);
    w.TimeEvent->setEnabled(true);
    d.TimerShowVal->setTag(tag::Running);
    step([&] { s.services.TimerShowValTimer(); });
    d.TimerShowVal->setEnabled(true);
    w.ImgShoot->hide();
    w.DashboardPanel->show();
    w.ComData.clear();

    step([&] { Startup::OpenSerialPort(s); });
    step([&] { Startup::StartBuiltInBroker(s, false); });
    return step.first;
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
    std::optional<CaughtError> failed;
    try {
        failed = restart(s);
    } catch (...) {
        failed = describe(std::current_exception());
        logException(*failed);
        resumeAfterFailure(s);
    }
    FileLog::write(failed ? EditorLeftAfterFailureLogLine : EditorLeftLogLine);
    if (failed) Dialogs::instance().message(BoxKind::Error, failed->message);
}

} // namespace qr
