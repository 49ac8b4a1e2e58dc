#include "editor/pages/ItemColumns.h"

#include "common/AppException.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace qr {

namespace {

QString quoted(const QString& column) { return QLatin1Char('"') + QString(column).replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"'); }

void bindAll(QSqlQuery& q, const ColumnValues& columns)
{
    for (size_t i = 0; i < columns.size(); ++i) q.bindValue(int(i), columns[i].second);
}

} // namespace

int insertItemRow(const QSqlDatabase& db, const ColumnValues& columns)
{
    QStringList names, marks;
    for (const auto& c : columns) {
        names << quoted(c.first);
        marks << QStringLiteral("?");
    }
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("INSERT INTO TagItem (%1) VALUES (%2)").arg(names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')))))
        throw databaseError(q.lastError().text());
    bindAll(q, columns);
    if (!q.exec()) throw databaseError(q.lastError().text());
    return q.lastInsertId().toInt();
}

void updateItemRow(const QSqlDatabase& db, int id, const ColumnValues& columns)
{
    QStringList sets;
    for (const auto& c : columns) sets << quoted(c.first) + QStringLiteral(" = ?");
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("UPDATE TagItem SET %1 WHERE ID = ?").arg(sets.join(QLatin1Char(',')))))
        throw databaseError(q.lastError().text());
    bindAll(q, columns);
    q.bindValue(int(columns.size()), id);
    if (!q.exec()) throw databaseError(q.lastError().text());
}

} // namespace qr
