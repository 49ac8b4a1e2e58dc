#include "shell/EventIndexPass.h"

#include "platform/SqlExec.h"
#include "common/AppException.h"
#include "platform/ComponentList.h"
#include "registry/VariableRegistry.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace qr {

namespace {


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

int countEventRows(QSqlDatabase db, int panelId)
{
    QSqlQuery q = execSql(db, QStringLiteral("SELECT count(*) FROM TagEvent WHERE PanelID = ?"), {panelId});
    return q.next() ? q.value(0).toInt() : 0;
}

void EventIndexPass(QSqlDatabase db, int panelId, const VariableRegistry& registry, const ComponentList& components,
                    const QObject* dashboardParent)
{
    db.transaction();
    try {
        execSql(db, QStringLiteral("UPDATE TagEvent SET EventAction = 0 WHERE PanelID = ?"), {panelId});

        // variable name of each item of the panel (the items' lookup list)
        QHash<int, QString> itemVariable;
        QSqlQuery items = execSql(db, QStringLiteral("SELECT ID, Notes FROM TagItem WHERE PanelID = ?"), {panelId});
        while (items.next()) itemVariable.insert(items.value(0).toInt(), items.value(1).toString());

        QSqlQuery events = execSql(db, QStringLiteral("SELECT EventID FROM TagEvent WHERE PanelID = ? ORDER BY EventID"), {panelId});
        while (events.next()) {
            const int eventId = events.value(0).toInt();
            QSqlQuery c = execSql(db, QStringLiteral("SELECT ConditionID, ID FROM TagCondition WHERE EventID = ?"), {eventId});
            while (c.next()) {
                const int node = registry.indexOf(itemVariable.value(c.value(1).toInt()));
                execSql(db, QStringLiteral("UPDATE TagCondition SET NodeID = ? WHERE ConditionID = ?"), {node, c.value(0)});
            }
            QSqlQuery a = execSql(db, QStringLiteral("SELECT ActionID, ID FROM TagAction WHERE EventID = ?"), {eventId});
            while (a.next()) {
                const int itemId = a.value(1).toInt();
                const int param = registry.indexOf(itemVariable.value(itemId));
                if (param >= 0)
                    execSql(db, QStringLiteral("UPDATE TagAction SET ParamID = ? WHERE ActionID = ?"), {param, a.value(0)});
                const int node = dashboardIndex(components, dashboardParent, QStringLiteral("ItemTagData%1").arg(itemId));
                if (node >= 0)
                    execSql(db, QStringLiteral("UPDATE TagAction SET NodeID = ? WHERE ActionID = ?"), {node, a.value(0)});
            }
            for (const auto& [table, prefix] : {std::pair{QStringLiteral("TagActionLabel"), QStringLiteral("ItemTagLabel")},
                                                std::pair{QStringLiteral("TagActionImages"), QStringLiteral("Image")}}) {
                QSqlQuery l = execSql(db, QStringLiteral("SELECT ActionID, ID FROM %1 WHERE EventID = ?").arg(table), {eventId});
                while (l.next()) {
                    const int node = dashboardIndex(components, dashboardParent, prefix + l.value(1).toString());
                    if (node >= 0)
                        execSql(db, QStringLiteral("UPDATE %1 SET NodeID = ? WHERE ActionID = ?").arg(table), {node, l.value(0)});
                }
            }
            execSql(db, QStringLiteral("UPDATE TagActionMail SET IsSend = 0 WHERE EventID = ?"), {eventId});
        }
        // a commit refused (another program reads the file) leaves the
        // transaction open: it is rolled back and the pass fails
        if (!db.commit()) throw databaseError(db.lastError().text());
    } catch (...) {
        db.rollback();
        throw;
    }
}

} // namespace qr
