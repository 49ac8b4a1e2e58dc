/*
 * Runs SQL statements so that each failure becomes a thrown database error. Its text is the
 * database's message, or a fallback when the database gives none, and the caller's context goes
 * before it when one is given. countOf builds on execSql.
 */
#include "platform/SqlExec.h"

#include "common/AppException.h"

#include <QSqlError>

namespace qr {

namespace {

// The database's words for a failure; never empty, so no log line or box
// tells of an error without saying which.
QString failureText(const QSqlDatabase* db, const QSqlQuery& q)
{
    const QString text = q.lastError().text().trimmed();
    if (!text.isEmpty()) return text;
    // Only execSql passes its connection; execPrepared passes null, so its fallback cannot name a
    // closed database.
    if (db && !db->isOpen()) return QStringLiteral("the database is not open");
    return QStringLiteral("the statement failed without a reason from the database");
}

} // namespace

QSqlQuery execSql(const QSqlDatabase& db, const QString& sql, const QVariantList& values, const QString& context)
{
    QSqlQuery q(db);
    // Built lazily so that prepare and exec each read the query's error at the moment they fail.
    // The text becomes "context: text", or the text alone without a context.
    auto fail = [&] {
        const QString text = failureText(&db, q);
        return databaseError(context.isEmpty() ? text : context + QStringLiteral(": ") + text);
    };
    if (!q.prepare(sql)) throw fail();
    // Binding is positional in list order, so the values must match the statement's '?' marks one
    // by one.
    for (const QVariant& v : values) q.addBindValue(v);
    if (!q.exec()) throw fail();
    return q;
}

void execPrepared(QSqlQuery& q, const QString& context)
{
    if (q.exec()) return;
    const QString text = failureText(nullptr, q);
    throw databaseError(context.isEmpty() ? text : context + QStringLiteral(": ") + text);
}

int countOf(const QSqlDatabase& db, const QString& sql, const QVariantList& values)
{
    QSqlQuery q = execSql(db, sql, values);
    // A failed statement throws from execSql; 0 comes back only when the statement succeeds with
    // no row.
    return q.next() ? q.value(0).toInt() : 0;
}

} // namespace qr
