#include "shell/ActionWiring.h"

#include "actions/ActionStage.h"
#include "alarms/Acknowledge.h"
#include "dashboard/PanelHost.h"
#include "dashboard/PanelSwitch.h"
#include "platform/ConfigWriteQueue.h"
#include "platform/FileLog.h"
#include "platform/MarkedTimer.h"
#include "platform/SqlExec.h"
#include "platform/WavePlayer.h"
#include "shell/AlarmWiring.h"
#include "shell/DataScreen.h"
#include "shell/EventIndexPass.h"
#include "shell/MainWindow.h"
#include "shell/OperatorInputs.h"
#include "shell/Shell.h"
#include "shell/ViewerWiring.h"

#include <QApplication>
#include <QDir>
#include <QScopeGuard>
#include <QSet>
#include <QTimer>
#include <exception>

namespace qr {

namespace {

// Lives as long as the main window: the stage, the event sound (the second
// wave player), the notice marker the event message shares and the queue
// the events' rows are stored through (its end is the quit's last try).
class ActionSide : public QObject {
public:
    using QObject::QObject;
    std::unique_ptr<ConfigWriteQueue> rowWrites;
    actions::MailThrottles throttles; // given through rowWrites, by every window's stage and the panel loads
    std::unique_ptr<actions::ActionStage> stage;
    WavePlayer abcWaveFile2{QStringLiteral("abcWaveFile2")};
    int noticeMarker = 0;
    // Panels whose failed switch has its error box waiting for the operator.
    QSet<int> failureWaiting;
};

QVariant panelValue(const QSqlDatabase& db, const QString& sql, const QVariantList& values)
{
    try {
        QSqlQuery q = execSql(db, sql, values);
        return q.next() ? q.value(0) : QVariant();
    } catch (const std::exception& e) {
        FileLog::write(QString::fromUtf8(e.what()));
        return {};
    }
}

} // namespace

SharedEventParts sharedEventParts(MainWindow& w)
{
    auto* side = dynamic_cast<ActionSide*>(w.findChild<QObject*>(QStringLiteral("ActionSide"), Qt::FindDirectChildrenOnly));
    if (!side) return {};
    return {&side->abcWaveFile2, &side->noticeMarker, side->rowWrites.get(), &side->throttles};
}

void endEventWrites(MainWindow& w)
{
    auto* side = dynamic_cast<ActionSide*>(w.findChild<QObject*>(QStringLiteral("ActionSide"), Qt::FindDirectChildrenOnly));
    if (side && side->rowWrites) side->rowWrites->end();
}

void wireEventActions(Shell& s)
{
    if (!s.alarms || !s.alarms->events) return;
    MainWindow& w = *s.main;
    auto* side = new ActionSide(&w);
    side->setObjectName(QStringLiteral("ActionSide"));
    actions::ActionHost h;
    h.registry = &w.registry;
    h.parser = &s.data->parsers[TimerParser::VrEvent];
    h.configConnection = DashboardConnection;
    // The index columns of the rows are stored through the queue, so a load
    // may read them before they are: the stage finds its indexes itself.
    h.rules.ownIndexes = true;
    h.components = &w.components;
    h.dashboard = w.DashboardPanel;
    h.writes = s.writePaths.get();
    // what waits for a held file is kept in the program folder too: a kill
    // or a power loss meanwhile loses none of it. A start reading it back
    // stores only the statements the stages and the index pass post.
    std::vector<WriteJournal::Kind> kinds = actions::ActionStage::storedKinds();
    for (WriteJournal::Kind& k : eventIndexKinds()) kinds.push_back(std::move(k));
    side->rowWrites = std::make_unique<ConfigWriteQueue>(s.configPath(), QStringLiteral("Event writes"), 10000,
                                                         QDir(s.programFolder).filePath(QStringLiteral("event-writes.journal")), kinds);
    h.rowWrites = side->rowWrites.get();
    h.throttles = &side->throttles;
    h.eventSound = &side->abcWaveFile2;
    h.noticeMarker = &side->noticeMarker;
    if (auto* panel = w.findChild<PanelHost*>()) h.bindings = &panel->bindings;
    h.currentPanelName = [&w] {
        return panelValue(w.DASHBOARD(), QStringLiteral("SELECT PanelName FROM TagPanel WHERE PanelID = ?"),
                          {w.state.CurrentPanelID})
            .toString();
    };
    h.panelExists = [&w](const QString& name) {
        return panelValue(w.DASHBOARD(), QStringLiteral("SELECT PanelID FROM TagPanel WHERE caseless(PanelName) = caseless(?)"), {name}).isValid();
    };
    // the switch is served after the pass, as the menu's switch is
    h.switchPanel = [&s, &w, side](const QString& name, int eventId) {
        const QVariant id =
            panelValue(w.DASHBOARD(), QStringLiteral("SELECT PanelID FROM TagPanel WHERE caseless(PanelName) = caseless(?)"), {name});
        if (!id.isValid()) return;
        QTimer::singleShot(0, &w, [&s, &w, side, name, panelId = id.toInt(), eventId] {
            PanelHost* host = PanelHost::of(&w);
            if (!host) return;
            // The link stopped the events only to end its pass: the switch
            // starts from them running, so a switch that fails leaves them
            // running while the operator reads why.
            MarkedTimer* events = s.data->VrEvent;
            if (events && events->tag() == tag::Stopped && !w.state.DesignMode) {
                events->setTag(tag::Running);
                events->setEnabled(true);
            }
            AlarmSide* alarms = s.alarms.get();
            if (side->failureWaiting.contains(panelId)) {
                // The operator is still reading why this panel could not be
                // opened: the same switch is not tried again meanwhile (its
                // box would open inside the waiting one), and the event that
                // asked counts as told for this activation.
                if (alarms && alarms->events) alarms->events->holdUntilReleased(eventId);
                return;
            }
            GantiPanel(*host, panelId, [&s, &w, side, host, panelId, eventId](const QString& text) {
                // The panel on screen may have been built again and its
                // events read anew with cleared latches: the event that
                // asked waits for its conditions to stop holding, so a
                // switch that keeps failing is told once.
                if (AlarmSide* a = s.alarms.get(); a && a->events) {
                    try {
                        loadEventsOnScreen(*a, w.state.CurrentPanelID);
                        a->events->holdUntilReleased(eventId);
                    } catch (const std::exception& e) {
                        FileLog::write(QString::fromUtf8(e.what()));
                    }
                }
                side->failureWaiting.insert(panelId);
                const auto answered = qScopeGuard([side, panelId] { side->failureWaiting.remove(panelId); });
                if (host->switchHooks.switchFailed) host->switchHooks.switchFailed(text);
            }, name);
        });
    };
    h.startRestGrid = [&s, &w](const QString& gridName) {
        const QVariant id = panelValue(w.DASHBOARD(), QStringLiteral("SELECT ID FROM TagGrid WHERE PanelID = ? AND caseless(GridName) = caseless(?)"),
                                       {w.state.CurrentPanelID, gridName});
        if (!id.isValid()) return;
        if (MarkedTimer* t = s.data->timer(QStringLiteral("JSONData") + id.toString())) {
            t->setTag(id.toInt());
            t->setEnabled(true);
        }
    };
    h.openDataLog = [&w] { openDataLogViewer(w); };
    // the panel's pop-up of that name, at the place its row designs (0,0:
    // centred), through the same request as a right click
    h.openPopUp = [&s, &w](const QString& popUpName) {
        PopUpRequestGeometry g;
        try {
            QSqlQuery q = execSql(w.DASHBOARD(),
                                  QStringLiteral("SELECT IDPanel, PanelHeight, PanelWidth, PanelLeft, PanelTop FROM TagPopUp "
                                                 "WHERE PanelID = ? AND caseless(PopUpName) = caseless(?) ORDER BY ID LIMIT 1"),
                                  {w.state.CurrentPanelID, popUpName});
            if (!q.next()) return;
            g = {q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt(), q.value(4).toInt()};
        } catch (const std::exception& e) {
            FileLog::write(QString::fromUtf8(e.what()));
            return;
        }
        if (g.IDPanel == w.state.CurrentPanelID) return;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (t->objectName() == QLatin1String("Form18") && t->isVisible()) {
                t->show();
                t->raise();
                return;
            }
        if (s.windows.showPopUpWindow) s.windows.showPopUpWindow(g); // an event's pop-up does not wait
    };
    AlarmSide* alarms = s.alarms.get();
    h.acknowledgeAlarms = [alarms] { PanAlarmClick(alarms->host); };
    side->stage = std::make_unique<actions::ActionStage>(std::move(h));
    side->stage->plugInto(*s.alarms->events);
}

} // namespace qr
