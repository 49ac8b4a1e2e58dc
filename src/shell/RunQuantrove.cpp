#include "shell/RunQuantrove.h"

#include "common/AppException.h"
#include "dashboard/DesignGrid.h"
#include "dashboard/PanelHost.h"
#include "dashboard/PanelSwitch.h"
#include "editor/EditorSidePanel.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionGuard.h"
#include "platform/FileLog.h"
#include "shell/EditPanel.h"
#include "shell/EventIndexPass.h"
#include "shell/MenuButtons.h"
#include "shell/Shell.h"
#include "shell/Startup.h"
#include "shell/WindowHandlers.h"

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

// The panel to show: the edited one, or for a pop-up panel the panel its
// URL names. A pop-up panel without a parent is made an ordinary panel; a
// name that leads nowhere falls back to the edited panel, then to the
// start panel, so the restart always has a panel to build.
StartPanel choosePanel(MainWindow& w, int editedId)
{
    QSqlDatabase db = w.DASHBOARD();
    QSqlQuery q = run(db, QStringLiteral("SELECT PanelName, WebPanel, URL FROM TagPanel WHERE PanelID = ?"), {editedId});
    if (q.next()) {
        const bool popUp = q.value(1).toInt() != 0;
        const QString url = q.value(2).toString();
        if (popUp && url.trimmed().isEmpty())
            run(db, QStringLiteral("UPDATE TagPanel SET WebPanel = 0 WHERE PanelID = ?"), {editedId});
        else if (popUp)
            if (auto parent = panelRow(db, QStringLiteral("PanelName = ?"), url)) return *parent;
        if (auto own = panelRow(db, QStringLiteral("PanelID = ?"), editedId)) return *own;
    }
    const StartPanel start = chooseStartPanel(w, w.LandingPanelID);
    if (!start.found) throw databaseError(QStringLiteral("There is no panel to show."));
    return start;
}

// The ticks and the screen come back whatever failed before; each step on
// its own, so one failure does not keep the others stopped.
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
    if (PanelHost* host = w.findChild<PanelHost*>()) setShowGrid(*host, false);
    try {
        s.services.PlayTimer();
    } catch (...) {
    }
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

void restart(Shell& s)
{
    MainWindow& w = *s.main;
    DataScreen& d = *s.data;
    RunState& st = w.state;
    QSqlDatabase db = w.DASHBOARD();
    PanelHost* host = w.findChild<PanelHost*>();
    EditorSidePanel* panel = s.editor ? s.editor->Panel1.data() : nullptr;
    const int editedId = st.CurrentPanelID;

    st.DesignMode = false;
    w.History = settings::readHistoryServerSettings(db);
    s.services.DeviceLinkProbe(count(db, QStringLiteral("SELECT count(*) FROM TagVariable WHERE substr(Scaling,1,1) = '*'")));
    if (host) setShowGrid(*host, false);
    st.RenderDuration = Clock::instance().monotonicMs();
    st.ChartFeedReady = false;
    w.registry.ValuesProduced = false;

    run(db, QStringLiteral("UPDATE TagPanel SET LastModified = ? WHERE PanelID = ?"), {Clock::instance().now(), editedId});
    if (panel) panel->showFirstPage();
    const StartPanel shown = choosePanel(w, editedId);

    if (panel) panel->closePages();
    st.RuntimeHalted = false;
    st.SuppressEditorScroll = true;
    if (panel) panel->hide();
    s.services.ReCleanDashboard(true);
    s.services.StopRestPollTimers();
    // The design mode's placeholders are no run-time widgets: the panel is
    // built from nothing.
    if (host) SweepDashboard(*host);

    applyStartPanel(w, shown); // CurrentPanelID, its menu button highlighted, its colour
    st.SuppressEditorScroll = false;
    w.ComData.clear();

    // Serial port, first pass: opened again with the siren row's settings.
    if (count(db, QStringLiteral("SELECT count(*) FROM TagVariable WHERE Scaling LIKE 'COM%'")) > 0) {
        w.ComPortSettings = settings::serialSettingsFromTagAlarm(db, w.ComPortSettings);
        if (!s.ComPort->isOpen()) {
            s.configureComPort(w.ComPortSettings);
            if (!s.openComPort())
                Dialogs::instance().message(BoxKind::Error, QStringLiteral("Cannot Open Com Port, Please Cek.."));
        }
    }

    s.services.RebuildDashboard();
    s.services.ReloadModbus();
    s.services.BindWidgetValueIndexes();

    st.EventRowCount = countEventRows(db, st.CurrentPanelID);
    if (st.EventRowCount > 0 && !st.SafeMode)
        EventIndexPass(db, st.CurrentPanelID, w.registry, w.components, w.DashboardSurface);

    Startup::MakeMqttClient(s);
    // The halt slowed these two down to park them; they run at their own
    // pace again, not at the parked one.
    d.TimeDDE->setInterval(500);
    w.TimeEmail->setInterval(100);
    s.services.PlayTimer();

    st.RenderDuration = Clock::instance().monotonicMs() - st.RenderDuration;
    st.PanelBusy = 0;
    st.PanelReady = true;
    st.RuntimeHalted = false;
    s.services.EnableRestPollTimers();
    if (st.EventRowCount > 0 && !st.SafeMode) {
        d.VrEvent->setTag(tag::Running);
        d.VrEvent->setEnabled(true);
    }
    w.DashboardPanel->raise();
    w.TimeEvent->setTag(tag::Running);
    w.TimeEvent->setEnabled(true);
    d.TimerShowVal->setTag(tag::Running);
    s.services.TimerShowValTimer();
    d.TimerShowVal->setEnabled(true);
    w.ImgShoot->hide();
    w.DashboardPanel->show();
    w.ComData.clear();

    Startup::OpenSerialPort(s);
    Startup::StartBuiltInBroker(s, false);
}

} // namespace

void Button1Click(Shell& s)
{
    if (!s.main->state.DesignMode) return;
    try {
        restart(s);
    } catch (...) {
        const CaughtError e = describe(std::current_exception());
        FileLog::write(QStringLiteral("Exception! ") + e.className + QStringLiteral(": ") + e.message);
        resumeAfterFailure(s);
        Dialogs::instance().message(BoxKind::Error, e.message);
    }
}

} // namespace qr
