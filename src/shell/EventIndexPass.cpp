#include "shell/EventIndexPass.h"

#include "platform/SqlExec.h"
#include "common/AppException.h"
#include "platform/ComponentList.h"
#include "platform/ConfigWriteQueue.h"
#include "registry/VariableRegistry.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <tuple>
#include <vector>

namespace qr {

namespace {

// The statements the pass stores through the events' queue, one text each:
// the queue's journal is read back by these and takes no other statement.
const QString IndexWhat = QStringLiteral("event index");
const WriteJournal::Kind LatchesCleared{QStringLiteral("UPDATE TagEvent SET EventAction = 0 WHERE PanelID = ?"), {}, IndexWhat};
const WriteJournal::Kind ConditionNode{QStringLiteral("UPDATE TagCondition SET NodeID = ? WHERE ConditionID = ?"), {}, IndexWhat};
const WriteJournal::Kind ActionParam{QStringLiteral("UPDATE TagAction SET ParamID = ? WHERE ActionID = ?"), {}, IndexWhat};
const WriteJournal::Kind ActionNode{QStringLiteral("UPDATE TagAction SET NodeID = ? WHERE ActionID = ?"), {}, IndexWhat};
const WriteJournal::Kind LabelNode{QStringLiteral("UPDATE TagActionLabel SET NodeID = ? WHERE ActionID = ?"), {}, IndexWhat};
const WriteJournal::Kind ImageNode{QStringLiteral("UPDATE TagActionImages SET NodeID = ? WHERE ActionID = ?"), {}, IndexWhat};
const WriteJournal::Kind MailRearm{QStringLiteral("UPDATE TagActionMail SET IsSend = 0 WHERE EventID = ?"), {}, IndexWhat};

// Index of the dashboard component of that name, -1 when there is none.
int dashboardIndex(const ComponentList& components, const QObject* parent, const QString& name)
{
    const int i = components.indexOf(name);
    if (i < 0) return -1;
    const QObject* o = components.at(i);
    for (const QObject* p = o ? o->parent() : nullptr; p; p = p->parent())
        if (p == parent) return i;
    return -1;
}

} // namespace

std::vector<WriteJournal::Kind> eventIndexKinds()
{
    return {LatchesCleared, ConditionNode, ActionParam, ActionNode, LabelNode, ImageNode, MailRearm};
}

int countEventRows(QSqlDatabase db, int panelId)
{
    QSqlQuery q = execSql(db, QStringLiteral("SELECT count(*) FROM TagEvent WHERE PanelID = ?"), {panelId});
    return q.next() ? q.value(0).toInt() : 0;
}

void EventIndexPass(QSqlDatabase db, int panelId, const VariableRegistry& registry, const ComponentList& components,
                    const QObject* dashboardParent, const SharedEventParts& events)
{
    ConfigWriteQueue* writes = events.rowWrites;
    // The rows are read here and their new indexes stored through the
    // events' queue, in order with the rows the events' actions store: a
    // file another program holds keeps neither the switch nor the main
    // thread waiting. Each row's statement has its key, so switches during
    // an outage replace what still waits instead of adding to it.
    std::vector<ConfigWriteQueue::Statement> updates;
    const auto update = [&updates](const WriteJournal::Kind& kind, QVariantList values, QString key) {
        updates.push_back({kind.sql, std::move(values), kind.what, std::move(key), kind.check});
    };
    update(LatchesCleared, {panelId},
           QStringLiteral("TagEvent latches %1").arg(panelId));

    // variable name of each item of the panel (the items' lookup list)
    QHash<int, QString> itemVariable;
    QSqlQuery items = execSql(db, QStringLiteral("SELECT ID, Notes FROM TagItem WHERE PanelID = ?"), {panelId});
    while (items.next()) itemVariable.insert(items.value(0).toInt(), items.value(1).toString());

    std::vector<std::pair<int, qint64>> rearmed; // the outbox actions of the panel's events, with their rows' LastSent
    QSqlQuery eventRows = execSql(db, QStringLiteral("SELECT EventID FROM TagEvent WHERE PanelID = ? ORDER BY EventID"), {panelId});
    while (eventRows.next()) {
        const int eventId = eventRows.value(0).toInt();
        QSqlQuery c = execSql(db, QStringLiteral("SELECT ConditionID, ID FROM TagCondition WHERE EventID = ?"), {eventId});
        while (c.next()) {
            const int node = registry.indexOf(itemVariable.value(c.value(1).toInt()));
            update(ConditionNode, {node, c.value(0)},
                   QStringLiteral("TagCondition NodeID %1").arg(c.value(0).toInt()));
        }
        QSqlQuery a = execSql(db, QStringLiteral("SELECT ActionID, ID FROM TagAction WHERE EventID = ?"), {eventId});
        while (a.next()) {
            const int itemId = a.value(1).toInt();
            const int param = registry.indexOf(itemVariable.value(itemId));
            if (param >= 0)
                update(ActionParam, {param, a.value(0)},
                       QStringLiteral("TagAction ParamID %1").arg(a.value(0).toInt()));
            const int node = dashboardIndex(components, dashboardParent, QStringLiteral("ItemTagData%1").arg(itemId));
            if (node >= 0)
                update(ActionNode, {node, a.value(0)},
                       QStringLiteral("TagAction NodeID %1").arg(a.value(0).toInt()));
        }
        for (const auto& [table, prefix, kind] : {std::tuple{QStringLiteral("TagActionLabel"), QStringLiteral("ItemTagLabel"), &LabelNode},
                                                  std::tuple{QStringLiteral("TagActionImages"), QStringLiteral("Image"), &ImageNode}}) {
            QSqlQuery l = execSql(db, QStringLiteral("SELECT ActionID, ID FROM %1 WHERE EventID = ?").arg(table), {eventId});
            while (l.next()) {
                const int node = dashboardIndex(components, dashboardParent, prefix + l.value(1).toString());
                if (node >= 0)
                    update(*kind, {node, l.value(0)},
                           QStringLiteral("%1 NodeID %2").arg(table).arg(l.value(0).toInt()));
            }
        }
        update(MailRearm, {eventId},
               QStringLiteral("TagActionMail rearm %1").arg(eventId));
        if (writes && events.throttles) {
            // what the stages read of these rows before the rearm is stored
            QSqlQuery m = execSql(db, QStringLiteral("SELECT ActionID, LastSent FROM TagActionMail WHERE EventID = ?"), {eventId});
            while (m.next()) rearmed.emplace_back(m.value(0).toInt(), m.value(1).toLongLong());
        }
    }
    // the stages read these rows before their rearm may be stored: they find
    // it here (with the newest LastSent: one given this run, else the row's)
    for (const auto& [actionId, lastSent] : rearmed) {
        const auto given = events.throttles->try_emplace(actionId, actions::MailThrottle{false, lastSent}).first;
        given->second.IsSend = false;
    }

    if (writes) {
        for (ConfigWriteQueue::Statement& u : updates) writes->post(std::move(u));
        return;
    }
    db.transaction();
    try {
        for (const ConfigWriteQueue::Statement& u : updates) execSql(db, u.sql, u.values);
        // a commit refused (another program reads the file) leaves the
        // transaction open: it is rolled back and the pass fails
        if (!db.commit()) throw databaseError(db.lastError().text());
    } catch (...) {
        db.rollback();
        throw;
    }
}

} // namespace qr
