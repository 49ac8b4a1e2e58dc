#include "platform/SqlExec.h"

#include "common/AppException.h"

#include <QSqlError>

namespace qr {

QSqlQuery execSql(const QSqlDatabase& db, const QString& sql, const QVariantList& values, const QString& context)
{
    QSqlQuery q(db);
    auto fail = [&] {
        const QString text = q.lastError().text();
        return databaseError(context.isEmpty() ? text : context + QStringLiteral(": ") + text);
    };
    if (!q.prepare(sql)) throw fail();
    for (const QVariant& v : values) q.addBindValue(v);
    if (!q.exec()) throw fail();
    return q;
}

void execPrepared(QSqlQuery& q, const QString& context)
{
    if (q.exec()) return;
    const QString text = q.lastError().text();
    throw databaseError(context.isEmpty() ? text : context + QStringLiteral(": ") + text);
}

int countOf(const QSqlDatabase& db, const QString& sql, const QVariantList& values)
{
    QSqlQuery q = execSql(db, sql, values);
    return q.next() ? q.value(0).toInt() : 0;
}

} // namespace qr
