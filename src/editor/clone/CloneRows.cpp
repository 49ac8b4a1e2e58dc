#include "editor/clone/CloneRows.h"

#include "common/AppException.h"
#include "editor/Transaction.h"
#include "platform/Clock.h"
#include "platform/SqlExec.h"
#include "platform/SqlIdentifier.h"

#include <QHash>
#include <QSqlError>
#include <QStringList>
#include <vector>

namespace qr::clone {

using qr::inTransaction;

namespace {

// Maps a RowKind to its table, key column and widget-name prefix; with a null prefix TagName is
// not left out and is copied like any other column.
struct TableRule {
    const char* table;
    const char* key;    // the auto-increment key, never copied
    const char* prefix; // widget name prefix; none for a REST grid
};

TableRule ruleOf(RowKind kind)
{
    switch (kind) {
    case RowKind::RestGrid: return {"TagGrid", "ID", nullptr};
    case RowKind::Item: return {"TagItem", "ID", "ItemTagData"};
    case RowKind::Label: return {"TagLabel", "ID", "ItemTagLabel"};
    case RowKind::Picture: return {"TagImages", "ID", "Image"};
    }
    // Reached only for a value outside the enum; it falls back to the REST grid rule.
    return {"TagGrid", "ID", nullptr};
}

// The table's columns other than those left out, each quoted, in table order.
QStringList copiedColumns(const QSqlDatabase& db, const QString& table, const QStringList& leftOut)
{
    QSqlQuery q = execSql(db, QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table});
    QStringList columns;
    while (q.next()) {
        const QString c = q.value(0).toString();
        if (!leftOut.contains(c, Qt::CaseInsensitive)) columns << quotedIdentifier(c);
    }
    return columns;
}

class Copier {
public:
    explicit Copier(const QSqlDatabase& db) : m_db(db) {}

    // Copies one row; returns the new ID or 0 when the source row is missing.
    int copy(RowKind kind, int sourceId, int panelId)
    {
        const TableRule rule = ruleOf(kind);
        const QString table = QLatin1String(rule.table);
        QStringList leftOut{QLatin1String(rule.key), QStringLiteral("PanelID")};
        if (rule.prefix) leftOut << QStringLiteral("TagName");
        // The cache is keyed by table alone, so the leftOut of the first call for a table decides
        // its list for this Copier.
        const QStringList& columns = columnsOf(table, leftOut);

        QString targets = QStringLiteral("PanelID");
        QString values = QStringLiteral("?");
        QVariantList bound{panelId};
        if (rule.prefix) {
            // A provisional name until the key is known.
            targets += QStringLiteral(", TagName");
            values += QStringLiteral(", ?");
            // The clock value is never read; the UPDATE below overwrites it in the same
            // transaction.
            bound << QString::number(Clock::instance().monotonicMs());
        }
        bound << sourceId;
        const QString list = columns.join(QStringLiteral(", "));
        // For an item this becomes INSERT INTO "TagItem" (PanelID, TagName, cols) SELECT ?, ?,
        // cols FROM "TagItem" WHERE "ID" = ?, bound to panelId, the clock value and sourceId; a
        // missing source row selects nothing, so nothing is inserted.
        QSqlQuery q = execSql(m_db,
                              QStringLiteral("INSERT INTO %1 (%2, %3) SELECT %4, %3 FROM %1 WHERE %5 = ?")
                                  .arg(quotedIdentifier(table), targets, list, values, quotedIdentifier(QLatin1String(rule.key))),
                              bound);
        // Zero rows affected means the source row was not there.
        if (q.numRowsAffected() < 1) return 0;
        const int newId = q.lastInsertId().toInt();
        if (rule.prefix) {
            // With new ID 42 an item becomes "ItemTagData42", a label "ItemTagLabel42" and a
            // picture "Image42".
            execSql(m_db, QStringLiteral("UPDATE %1 SET TagName = ? WHERE %2 = ?").arg(quotedIdentifier(table), quotedIdentifier(QLatin1String(rule.key))),
                    {QLatin1String(rule.prefix) + QString::number(newId), newId});
        }
        if (kind == RowKind::RestGrid) copyHeaders(sourceId, newId);
        return newId;
    }

private:
    void copyHeaders(int sourceGridId, int newGridId)
    {
        // HeaderID, the header rows' own key, is left out, and ID, which names the grid, is set to
        // the new grid; ORDER BY HeaderID gives the new keys the source order.
        const QStringList& columns = columnsOf(QStringLiteral("TagColumns"), {QStringLiteral("HeaderID"), QStringLiteral("ID")});
        const QString list = columns.join(QStringLiteral(", "));
        execSql(m_db,
                QStringLiteral("INSERT INTO TagColumns (ID, %1) SELECT ?, %1 FROM TagColumns WHERE ID = ? ORDER BY HeaderID")
                    .arg(list),
                {newGridId, sourceGridId});
    }

    const QStringList& columnsOf(const QString& table, const QStringList& leftOut)
    {
        auto it = m_columns.find(table);
        if (it == m_columns.end()) it = m_columns.insert(table, copiedColumns(m_db, table, leftOut));
        return *it;
    }

    QSqlDatabase m_db;
    QHash<QString, QStringList> m_columns;
};

// The IDs are read fully before any copy, so rows inserted during the copy never join this list.
std::vector<int> idsOf(const QSqlDatabase& db, const char* table, int panelId)
{
    QSqlQuery q = execSql(db, QStringLiteral("SELECT ID FROM %1 WHERE PanelID = ? ORDER BY ID").arg(quotedIdentifier(QLatin1String(table))),
                          {panelId});
    std::vector<int> ids;
    while (q.next()) ids.push_back(q.value(0).toInt());
    return ids;
}

} // namespace

bool panelIsEmpty(const QSqlDatabase& db, int panelId)
{
    // Stops at the first table that has any row for the panel.
    for (const char* table : {"TagGrid", "TagItem", "TagLabel", "TagImages", "TagPopUp", "TagEvent"}) {
        QSqlQuery q = execSql(db, QStringLiteral("SELECT 1 FROM %1 WHERE PanelID = ? LIMIT 1").arg(quotedIdentifier(QLatin1String(table))),
                              {panelId});
        if (q.next()) return false;
    }
    return true;
}

bool copyPanelRows(const QSqlDatabase& db, int panelId, int sourcePanelId)
{
    return inTransaction(db, [&] {
        QSqlQuery source = execSql(db, QStringLiteral("SELECT BackgroundColor FROM TagPanel WHERE PanelID = ?"), {sourcePanelId});
        // A missing source panel returns false before any write; the empty transaction is still
        // committed.
        if (!source.next()) return false;
        const QVariant background = source.value(0);
        // The SELECT is finished before the inserts begin.
        source.finish();

        Copier copier(db);
        const std::pair<RowKind, const char*> order[] = {
            {RowKind::RestGrid, "TagGrid"}, {RowKind::Item, "TagItem"}, {RowKind::Label, "TagLabel"}, {RowKind::Picture, "TagImages"}};
        for (const auto& [kind, table] : order)
            for (int id : idsOf(db, table, sourcePanelId)) copier.copy(kind, id, panelId);

        execSql(db, QStringLiteral("UPDATE TagPanel SET BackgroundColor = ? WHERE PanelID = ?"), {background, panelId});
        return true;
    });
}

int copyRow(const QSqlDatabase& db, RowKind kind, int sourceId, int panelId)
{
    // A new Copier per call, so each single-row copy reads the column lists again.
    return inTransaction(db, [&] { return Copier(db).copy(kind, sourceId, panelId); });
}

} // namespace qr::clone
