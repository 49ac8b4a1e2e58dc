/*
 * Builds a pop-up window's event engine and action stage over the window's PanelHost and drives
 * them from a paced 100 ms timer. install drops any earlier instance, loads the panel's events and
 * starts the timer only when there are some. Each tick runs one engine pass; when the stage took a
 * close request, the timer stops and the close callback is queued. uninstall unparents the object
 * before deleting it later, so of() stops finding it at once.
 */
#include "actions/popup/PopUpEvents.h"

#include "dashboard/PanelHost.h"
#include "dashboard/RuntimeNames.h"
#include "platform/ComponentList.h"
#include "platform/FileLog.h"
#include "platform/MarkedTimer.h"
#include "platform/SqlExec.h"

#include <QMetaObject>
#include <QWidget>
#include <QSqlQuery>
#include <QVariant>
#include <exception>

namespace qr {

namespace {

// The result points at the caller's parser, so it must not outlive the PopUpEvents that owns that
// parser.
actions::ActionHost actionHost(PanelHost& host, const PopUpEventsSetup& setup, TLineParser& parser)
{
    actions::ActionHost h;
    h.rules = actions::ActionRules::popUpWindow();
    h.registry = host.registry;
    h.parser = &parser;
    h.configConnection = host.connectionName;
    h.components = host.components;
    h.owner = host.surface; // the window's widgets, never the main window's
    h.writes = setup.writes;
    h.eventSound = setup.eventSound;
    h.noticeMarker = setup.noticeMarker;
    h.rowWrites = setup.rowWrites;
    h.throttles = setup.throttles;
    h.bindings = &host.bindings;
    return h;
}

} // namespace

// The members are built in declaration order, so m_parser exists before m_engine and m_stage take
// it. closeWindow is moved out before actionHost reads setup, which is harmless because actionHost
// never reads closeWindow.
PopUpEvents::PopUpEvents(PanelHost& host, PopUpEventsSetup setup)
    : QObject(&host),
      m_host(host),
      m_closeWindow(std::move(setup.closeWindow)),
      m_engine(*host.registry, m_parser, host.connectionName),
      m_stage(actionHost(host, setup, m_parser))
{
    setObjectName(QStringLiteral("PopUpEvents"));
    m_engine.rules = EngineRules::popUpWindow();
    m_stage.plugInto(m_engine);
    // "REST" program actions start the window's own grid of that name
    m_stage.host().startRestGrid = [this](const QString& gridName) {
        // The query or the timer lookup may throw; the error is logged and swallowed, so the
        // action that asked carries on.
        try {
            QSqlQuery q = execSql(m_host.database(), QStringLiteral("SELECT ID FROM TagGrid WHERE PanelID = ? AND caseless(GridName) = caseless(?)"),
                                  {m_engine.panelId(), gridName});
            // An unknown grid name, or a host without components, starts nothing.
            if (!q.next() || !m_host.components) return;
            const int id = q.value(0).toInt();
            // The grid's timer is found by the name built from the row's ID, and it gets that ID
            // as its tag before it is enabled.
            if (auto* t = m_host.components->findAs<MarkedTimer>(names::jsonData(id))) {
                t->setTag(id);
                t->setEnabled(true);
            }
        } catch (const std::exception& e) {
            FileLog::write(QString::fromUtf8(e.what()));
        }
    };
}

PopUpEvents* PopUpEvents::of(const PanelHost& host) { return host.findChild<PopUpEvents*>(QString(), Qt::FindDirectChildrenOnly); }

PopUpEvents* PopUpEvents::install(PanelHost& host, int panelId, PopUpEventsSetup setup)
{
    // At most one instance stays a direct child of the host.
    uninstall(host);
    if (!host.registry) return nullptr;
    auto* events = new PopUpEvents(host, std::move(setup));
    try {
        events->m_engine.load(panelId);
    } catch (const std::exception& e) {
        // a window whose events cannot be read shows its panel without them
        FileLog::write(QStringLiteral("Pop-up events not read: ") + QString::fromUtf8(e.what()));
        // The object stays installed without a timer, so of() and uninstall still find it.
        return events;
    }
    // Without events m_timer stays null, and Timer2Timer returns at once.
    if (events->m_engine.events().empty()) return events;
    events->m_timer = new MarkedTimer(QStringLiteral("Timer2"), 100, MarkedTimer::Kind::Paced, events);
    events->m_timer->setTag(tag::Running);
    events->m_timer->setHandler([events] { events->Timer2Timer(); });
    events->m_timer->setEnabled(true);
    return events;
}

void PopUpEvents::uninstall(PanelHost& host)
{
    PopUpEvents* events = of(host);
    if (!events) return;
    // The timer is stopped first, so no tick starts a pass after uninstall.
    if (events->m_timer) events->m_timer->setEnabled(false);
    events->setParent(nullptr);
    // a pass under way (the close came from inside it) finishes first
    events->deleteLater();
}

void PopUpEvents::Timer2Timer()
{
    // m_closing keeps the close from being requested twice if ticks still come.
    if (!m_timer || m_timer->tag() == tag::Stopped || m_closing) return;
    m_engine.pass(m_timer);
    if (!m_stage.takeCloseRequest()) return;
    // the window closes after the pass, from the event loop
    m_closing = true;
    m_timer->setEnabled(false);
    // Queued, so the window closes only after this pass has left the stack.
    if (m_closeWindow) QMetaObject::invokeMethod(this, m_closeWindow, Qt::QueuedConnection);
}

} // namespace qr
