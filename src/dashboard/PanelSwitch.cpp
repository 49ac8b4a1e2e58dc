#include "dashboard/PanelSwitch.h"

#include "common/AppException.h"
#include "common/RunState.h"
#include "dashboard/PanelHost.h"
#include "dashboard/RebuildDashboard.h"
#include "dashboard/ValueRefresh.h"
#include "platform/ExceptionGuard.h"
#include "platform/Clock.h"
#include "platform/ComponentList.h"
#include "platform/MarkedTimer.h"
#include "platform/SqlExec.h"
#include "platform/WaitCursor.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QWidget>
#include <optional>
#include <vector>

namespace qr {

namespace {

struct PanelHeader {
    QString PanelName, MenuLine1, MenuLine2;
    qint64 BackgroundColor = 0;
};

// A statement that cannot be prepared (a column missing) says why, not
// that its parameters do not match.
std::optional<PanelHeader> readPanel(const QSqlDatabase& db, int panelId)
{
    QSqlQuery q = execSql(db, QStringLiteral("SELECT PanelName, MenuLine1, MenuLine2, BackgroundColor FROM TagPanel WHERE PanelID = ?"),
                          {panelId});
    if (!q.next()) return std::nullopt;
    return PanelHeader{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toLongLong()};
}

// (ID, ImageNotes) or (ID, -) rows of one of the panel's detail tables.
std::vector<std::pair<int, QString>> detailRows(const QSqlDatabase& db, const char* sql, int panelId)
{
    QSqlQuery q = execSql(db, QLatin1String(sql), {panelId});
    std::vector<std::pair<int, QString>> rows;
    while (q.next()) rows.emplace_back(q.value(0).toInt(), q.record().count() > 1 ? q.value(1).toString() : QString());
    return rows;
}

std::vector<int> gridIds(const QSqlDatabase& db, int panelId)
{
    std::vector<int> ids;
    for (const auto& r : detailRows(db, "SELECT ID FROM TagGrid WHERE PanelID = ? ORDER BY ID", panelId)) ids.push_back(r.first);
    return ids;
}

MarkedTimer* pollTimer(const PanelHost& host, int gridId)
{
    return host.switchHooks.findTimer ? host.switchHooks.findTimer(QStringLiteral("JSONData") + QString::number(gridId)) : nullptr;
}

// Web views are owned by the dashboard, not by the window's list, so the
// sweep does not find them; a picture row with an address names one.
void freeWebViews(PanelHost& host, int panelId)
{
    if (!host.panel) return;
    for (const auto& [id, notes] : detailRows(host.database(), "SELECT ID, ImageNotes FROM TagImages WHERE PanelID = ? ORDER BY ID", panelId)) {
        if (!notes.contains(QLatin1String("://"))) continue;
        if (QWidget* view = host.panel->findChild<QWidget*>(QStringLiteral("WebBrowser") + QString::number(id))) {
            if (host.components) host.components->forget(view);
            delete view; // TemplateWebView is a guarded pointer and clears itself
        }
    }
}

// The operator is told which panel could not be opened, then why (a
// database error alone says nothing of the panel).
QString failureText(const QString& panel, const QString& cause)
{
    return QStringLiteral("Panel \"%1\" Could Not Be Opened: %2").arg(panel, cause);
}

// Builds panelId on the emptied dashboard and starts the refresh and, when
// the panel has events, the event engine again.
void showPanel(PanelHost& host, int panelId, const PanelHeader& header)
{
    RunState& st = *host.state;
    const PanelSwitchHooks& h = host.switchHooks;

    st.CurrentPanelTitle = QStringLiteral("<p>") + header.MenuLine1 + QStringLiteral("<br>") + header.MenuLine2 + QStringLiteral("</p>");
    st.SuppressEditorScroll = false;
    st.CurrentPanelID = panelId;
    if (h.applyBackground) h.applyBackground(header.BackgroundColor);

    RebuildDashboard(host);
    BindWidgetValueIndexes(host); // against the current values; the registry is not rebuilt

    if (h.enableRestPollTimers) h.enableRestPollTimers(); // also in SafeMode

    st.EventRowCount = h.countEventRows ? h.countEventRows(panelId) : 0;
    const bool events = st.EventRowCount > 0 && !st.SafeMode;
    if (events && h.eventIndexPass) h.eventIndexPass(panelId);

    st.RenderDuration = Clock::instance().monotonicMs() - st.RenderDuration;
    st.PanelBusy = 0;
    if (h.closeSideMenu) h.closeSideMenu();
    st.SuppressEditorScroll = false;
    st.PanelReady = true;

    if (host.refreshTimer) {
        host.refreshTimer->setTag(tag::Running);
        host.refreshTimer->setEnabled(true);
    }
    if (events && host.eventTimer) {
        host.eventTimer->setTag(tag::Running);
        host.eventTimer->setEnabled(true);
    }
}

} // namespace

void SweepDashboard(PanelHost& host)
{
    if (!host.components || !host.surface) return;
    ComponentList& list = *host.components;
    std::vector<QObject*> doomed;
    for (int i = list.count() - 1; i >= 0; --i) {
        auto* w = qobject_cast<QWidget*>(list.at(i));
        if (w && w->parentWidget() == host.surface && w->objectName() != QLatin1String("TopBar")) doomed.push_back(w);
    }
    // The bindings hold component indexes that are about to move.
    host.bindings.clear();
    for (QObject* o : doomed) {
        list.forget(o);
        delete o;
    }
}

bool GantiPanel(PanelHost& host, int panelId, const std::function<void(const QString& text)>& failed, const QString& panelName)
{
    RunState& st = *host.state;
    const PanelSwitchHooks& h = host.switchHooks;
    const auto tell = [&](const QString& text) {
        if (failed) failed(text);
        else if (h.switchFailed) h.switchFailed(text);
    };

    // Nothing is torn down before the target is known to exist.
    std::optional<PanelHeader> target;
    try {
        target = readPanel(host.database(), panelId);
    } catch (...) {
        st.PanelReady = true;
        tell(failureText(panelName.isEmpty() ? QString::number(panelId) : panelName, describe(std::current_exception()).message));
        return false;
    }
    if (!target) {
        st.PanelReady = true;
        if (h.panelMissing) h.panelMissing(panelId);
        return false;
    }

    std::optional<WaitCursor> cursor;
    cursor.emplace();
    const int oldPanel = st.CurrentPanelID;
    const QString oldTitle = st.CurrentPanelTitle;
    const int oldBusy = st.PanelBusy;
    const int refreshTag = host.refreshTimer ? host.refreshTimer->tag() : tag::Running;
    const int eventTag = host.eventTimer ? host.eventTimer->tag() : tag::Stopped;
    const bool eventEnabled = host.eventTimer && host.eventTimer->enabled();
    const qint64 renderStart = st.RenderDuration;
    std::vector<MarkedTimer*> oldPollTimers;
    bool tornDown = false;

    try {
        st.PanelBusy = 1;
        if (host.refreshTimer) host.refreshTimer->setTag(tag::Stopped);
        if (host.eventTimer) host.eventTimer->setTag(tag::Stopped);

        // The old panel's poll timers stop themselves at their next tick; its
        // HTTP clients and requests stay until that panel is built again.
        for (int id : gridIds(host.database(), oldPanel))
            if (MarkedTimer* t = pollTimer(host, id)) {
                t->setTag(tag::TearingDown);
                oldPollTimers.push_back(t);
            }

        if (h.coverSnapshot) h.coverSnapshot();
        tornDown = true;
        freeWebViews(host, oldPanel);
        st.SuppressEditorScroll = true;
        SweepDashboard(host);

        showPanel(host, panelId, *target);
    } catch (...) {
        const QString text = failureText(target->PanelName, describe(std::current_exception()).message);
        bool restored = false;
        if (tornDown) {
            // Put the previous panel back, so that the screen shows a
            // dashboard that is refreshed.
            try {
                SweepDashboard(host);
                st.RenderDuration = renderStart;
                if (std::optional<PanelHeader> old = readPanel(host.database(), oldPanel)) {
                    showPanel(host, oldPanel, *old);
                    restored = true;
                }
            } catch (...) {
                SweepDashboard(host);
            }
            if (!restored) {
                st.CurrentPanelID = oldPanel;
                st.CurrentPanelTitle = oldTitle;
            }
        }
        if (!restored) {
            for (MarkedTimer* t : oldPollTimers) t->setTag(tag::Running);
            if (host.refreshTimer) {
                host.refreshTimer->setTag(refreshTag == tag::Stopped ? tag::Running : refreshTag);
                host.refreshTimer->setEnabled(true);
            }
            if (host.eventTimer) {
                host.eventTimer->setTag(eventTag);
                host.eventTimer->setEnabled(eventEnabled);
            }
        }
        st.PanelBusy = oldBusy == 1 ? 0 : oldBusy;
        st.SuppressEditorScroll = false;
        st.PanelReady = true;
        if (h.uncover) h.uncover();
        // the box waits for the operator with the ordinary cursor
        cursor.reset();
        tell(text);
        return false;
    }

    // One pass at once, so that the snapshot never stays over the new panel.
    TimerShowValTimer(host);
    return true;
}

void ReCleanDashboard(PanelHost& host, bool wholeScreen)
{
    const PanelSwitchHooks& h = host.switchHooks;
    if (wholeScreen) {
        if (h.closeSideMenu) h.closeSideMenu();
        if (host.panel) host.panel->repaint();
        if (h.coverSnapshot) h.coverSnapshot();
        return;
    }
    const int panelId = host.state ? host.state->CurrentPanelID : 0;
    for (int id : gridIds(host.database(), panelId))
        if (MarkedTimer* t = pollTimer(host, id)) {
            t->setTag(tag::TearingDown);
            t->setEnabled(false);
        }
    // The REST clients, requests, result tables and the poll timers are the
    // REST grid pass's own; it frees them when it builds the panel again.
    if (h.coverSnapshot) h.coverSnapshot();
    SweepDashboard(host);
}

} // namespace qr
