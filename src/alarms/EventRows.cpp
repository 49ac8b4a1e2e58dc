/*
 * Builds a panel's event rows from the configuration database in three queries. The first reads
 * all events, ordered by EventID. The second and third read the conditions and the actions joined
 * to those events, so each event receives them in ConditionID or ActionID order. byId maps an
 * EventID to its place in the vector, and the panel's TagItem rows supply each condition's or
 * action's variable name (Notes) and display type. Variable names are resolved to indexes in the
 * current values once here, so the engine's passes need no lookups by name.
 */
#include "alarms/EventRows.h"

#include "platform/SqlExec.h"
#include "registry/ValueList.h"

#include <QHash>
#include <QSqlQuery>
#include <QVariant>

namespace qr {

std::vector<EventRow> loadPanelEvents(const QSqlDatabase& db, int panelId, const ValueList& currentValues)
{
    struct Item {
        QString Notes;
        QString DataDisplay;
    };
    // A missing item ID gives an empty Item, so the condition or action names no variable.
    QHash<int, Item> items; // the panel's item list, the lookup of the event tables
    QSqlQuery i = execSql(db, QStringLiteral("SELECT ID, Notes, DataDisplay FROM TagItem WHERE PanelID = ?"), {panelId});
    while (i.next()) items.insert(i.value(0).toInt(), {i.value(1).toString(), i.value(2).toString()});

    std::vector<EventRow> events;
    QHash<int, size_t> byId;
    QSqlQuery e = execSql(db,
                          QStringLiteral("SELECT EventID, EventName, EventShowMessage, Message, RunOnce FROM TagEvent"
                                         " WHERE PanelID = ? ORDER BY EventID"),
                          {panelId});
    while (e.next()) {
        EventRow row;
        row.PanelID = panelId;
        row.EventID = e.value(0).toInt();
        row.EventName = e.value(1).toString();
        row.EventShowMessage = e.value(2).toBool();
        row.Message = e.value(3).toString();
        row.RunOnce = e.value(4).toBool();
        // With duplicate EventIDs the later row wins, and conditions and actions attach only to
        // it.
        byId.insert(row.EventID, events.size());
        events.push_back(std::move(row));
    }
    // A panel without events skips the condition and action queries.
    if (events.empty()) return events;

    QSqlQuery c = execSql(db,
                          QStringLiteral("SELECT c.EventID, c.ConditionID, c.ID, c.ConditionSymbol, c.DataValue, c.ConditionParameter"
                                         " FROM TagCondition c JOIN TagEvent e ON e.EventID = c.EventID"
                                         " WHERE e.PanelID = ? ORDER BY c.EventID, c.ConditionID"),
                          {panelId});
    while (c.next()) {
        const auto at = byId.constFind(c.value(0).toInt());
        // Skips rows whose event was not loaded, so a row never indexes outside the vector.
        if (at == byId.constEnd()) continue;
        EventCondition k;
        k.ConditionID = c.value(1).toInt();
        k.ID = c.value(2).toInt();
        k.ConditionSymbol = c.value(3).toString();
        k.DataValue = c.value(4).toString();
        k.ConditionParameter = c.value(5).toString();
        const Item item = items.value(k.ID);
        k.ioVarName = item.Notes;
        k.DataDisplay = item.DataDisplay;
        // -1 marks a condition whose item names no variable; the engine then skips its change
        // test.
        k.NodeID = k.ioVarName.isEmpty() ? -1 : currentValues.indexOfName(k.ioVarName);
        // The match ignores case, so "x = newvalue" is a change test too.
        k.changeTest = k.ConditionParameter.toUpper().contains(QLatin1String("NEWVALUE"));
        // Text comparison applies only to items displayed as ASCII strings; all others go through
        // the parser.
        k.textTest = k.DataDisplay == AsciiStringsDisplay;
        events[*at].conditions.push_back(std::move(k));
    }

    QSqlQuery a = execSql(db,
                          QStringLiteral("SELECT a.EventID, a.ActionID, a.ActionName, a.ID, a.NewDataValue"
                                         " FROM TagAction a JOIN TagEvent e ON e.EventID = a.EventID"
                                         " WHERE e.PanelID = ? ORDER BY a.EventID, a.ActionID"),
                          {panelId});
    while (a.next()) {
        const auto at = byId.constFind(a.value(0).toInt());
        if (at == byId.constEnd()) continue;
        EventActionRow r;
        r.ActionID = a.value(1).toInt();
        r.ActionName = a.value(2).toString();
        r.ID = a.value(3).toInt();
        r.NewDataValue = a.value(4).toString();
        const QString variable = items.value(r.ID).Notes;
        // -1 when the item names no variable, which leaves the event-log row's value empty.
        r.ParamID = variable.isEmpty() ? -1 : currentValues.indexOfName(variable);
        events[*at].actions.push_back(std::move(r));
    }
    return events;
}

} // namespace qr
