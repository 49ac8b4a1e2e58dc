/*
 * Builds the INSERT and UPDATE statements for TagItem from a ColumnValues list and runs them
 * through execSql. Each column name is quoted by quotedIdentifier. Each value is bound as a
 * positional parameter in list order. The update binds the row ID last, after all the column
 * values, matching the trailing "WHERE ID = ?".
 */
#include "editor/pages/ItemColumns.h"

#include "platform/SqlExec.h"
#include "platform/SqlIdentifier.h"

#include <QSqlQuery>
#include <QStringList>

namespace qr {

namespace {

QVariantList values(const ColumnValues& columns)
{
    QVariantList bound;
    for (const auto& c : columns) bound << c.second;
    return bound;
}

} // namespace

int insertItemRow(const QSqlDatabase& db, const ColumnValues& columns)
{
    QStringList names, marks;
    for (const auto& c : columns) {
        names << quotedIdentifier(c.first);
        marks << QStringLiteral("?");
    }
    const QString sql =
        QStringLiteral("INSERT INTO TagItem (%1) VALUES (%2)").arg(names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    return execSql(db, sql, values(columns)).lastInsertId().toInt();
}

void updateItemRow(const QSqlDatabase& db, int id, const ColumnValues& columns)
{
    QStringList sets;
    for (const auto& c : columns) sets << quotedIdentifier(c.first) + QStringLiteral(" = ?");
    execSql(db, QStringLiteral("UPDATE TagItem SET %1 WHERE ID = ?").arg(sets.join(QLatin1Char(','))), values(columns) << id);
}

} // namespace qr
