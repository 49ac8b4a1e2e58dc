// What the item page reads: its rows, the variables and the panel.
#include "editor/pages/ItemPage.h"

#include "common/RunState.h"
#include "editor/layout/TitleOrder.h"
#include "platform/SqlExec.h"

#include <QSqlQuery>
#include <QTableWidget>
#include <algorithm>

namespace qr {

QSqlDatabase ItemPage::database() const { return const_cast<ItemPage*>(this)->context().database(); }

QSqlRecord ItemPage::readItem(int id) const
{
    QSqlQuery q = execSql(database(), QStringLiteral("SELECT * FROM TagItem WHERE ID = ?"), {id});
    return q.next() ? q.record() : QSqlRecord();
}

QSqlRecord ItemPage::readVariable(int variableId) const
{
    QSqlQuery q = execSql(database(), QStringLiteral("SELECT * FROM TagVariable WHERE ID = ?"), {variableId});
    return q.next() ? q.record() : QSqlRecord();
}

int ItemPage::variableIdByNotes(const QString& notes) const
{
    QSqlQuery q = execSql(database(), QStringLiteral("SELECT ID FROM TagVariable WHERE caseless(Notes) = caseless(?) ORDER BY ID"), {notes});
    return q.next() ? q.value(0).toInt() : 0;
}

int ItemPage::itemCount() const
{
    const int panel = const_cast<ItemPage*>(this)->context().state->CurrentPanelID;
    QSqlQuery q = execSql(database(), QStringLiteral("SELECT COUNT(*) FROM TagItem WHERE PanelID = ?"), {panel});
    return q.next() ? q.value(0).toInt() : 0;
}

int ItemPage::panelBackgroundColor() const
{
    const int panel = const_cast<ItemPage*>(this)->context().state->CurrentPanelID;
    QSqlQuery q = execSql(database(), QStringLiteral("SELECT BackgroundColor FROM TagPanel WHERE PanelID = ?"), {panel});
    return q.next() ? q.value(0).toInt() : 0xCCCCCC;
}

// A click on a column title of the item list: the list in the order of the
// field of its current cell's column ("Remarks", being calculated, leaves
// the order as it is).
void ItemPage::bsSkinDBGrid3TitleClick()
{
    const int column = ItemGrid->currentColumn();
    const QString field = column == 0 ? QStringLiteral("Notes") : column == 1 ? QStringLiteral("Remarks") : QString();
    m_order = titleClickOrder(database(), RowGrid::Items, field).value_or(m_order);
    refreshItemList();
}

// The item list: variable name and "MQTT Topic Name / Formula" (the topic
// when there is one, else the value source) of the panel's items, with the
// current row selected.
void ItemPage::refreshItemList()
{
    const int panel = context().state->CurrentPanelID;
    QSqlQuery q = execSql(database(),
                          QStringLiteral("SELECT ID, Notes, TopicName, Scaling FROM TagItem WHERE PanelID = ? ") + gridOrderBy(m_order),
                          {panel});
    ++m_quiet;
    // the current cell keeps its column: a title click orders by it
    const int column = std::max(0, ItemGrid->currentColumn());
    ItemGrid->setRowCount(0);
    int current = -1;
    while (q.next()) {
        const int row = ItemGrid->rowCount();
        ItemGrid->insertRow(row);
        auto* name = new QTableWidgetItem(q.value(1).toString());
        name->setData(Qt::UserRole, q.value(0).toInt());
        const QString topic = q.value(2).toString();
        ItemGrid->setItem(row, 0, name);
        ItemGrid->setItem(row, 1, new QTableWidgetItem(topic.isEmpty() ? q.value(3).toString() : topic));
        if (q.value(0).toInt() == m_currentId) current = row;
    }
    if (current >= 0) ItemGrid->setCurrentCell(current, column);
    --m_quiet;
}

} // namespace qr
