/*
 * Reads, stores and deletes device path rows of the `topics` table in the companion database named
 * by m_path. Every public method runs its work through withCompanion, which opens the named
 * connection for that one call and closes it when the call returns or throws, so no connection
 * stays open between calls. Rows travel as PathRow maps keyed by column name: list and load build
 * them with rowOf, and post turns the keys that match real columns into an UPDATE or an INSERT.
 */
#include "editor/variables/DevicePaths.h"
#include "platform/SqlExec.h"

#include "common/AppException.h"
#include "platform/ConfigDatabase.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <functional>

namespace qr {

namespace {

// The same connection name serves each call, opened before the work and closed after it.
const QString Connection = QStringLiteral("DevicePaths");

// Runs `work` on the companion database, opened for it and closed afterwards.
template <class F>
auto withCompanion(const QString& path, F&& work)
{
    // The Closer is made only after open has returned, so a failed open is not followed by a
    // close; once made, its destructor closes the connection whether work returns or throws.
    struct Closer {
        ~Closer() { ConfigDatabase::close(Connection); }
    };
    ConfigDatabase::open(Connection, path);
    Closer closer;
    // The return type follows work's result, so list, load and post hand their values straight
    // through; false asks for the connection already opened without opening it again.
    return work(QSqlDatabase::database(Connection, false));
}

// Copies every column of the current result row into the map under its field name, so callers read
// values by column name whatever order SELECT * gives.
PathRow rowOf(const QSqlQuery& q)
{
    PathRow r;
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i) r[rec.fieldName(i)] = rec.value(i);
    return r;
}

} // namespace

PathRow DevicePaths::newRecord()
{
    // No TopicID key is set, so posting this row takes the INSERT branch and the editor shows an
    // empty Path ID.
    return {{QStringLiteral("TopicName"), QString()},
            {QStringLiteral("IPAddress"), QStringLiteral("127.0.0.1")},
            {QStringLiteral("PortNumber"), 502},
            {QStringLiteral("UnitID"), 1},
            {QStringLiteral("SlaveDeviceType"), QStringLiteral("Standard Modbus")},
            {QStringLiteral("UpdateInterval"), 1000},
            {QStringLiteral("DelayBetweenPoll"), 30},
            {QStringLiteral("ReplyTimeOut"), 2000},
            {QStringLiteral("Retries"), 2},
            {QStringLiteral("ConnectionTimeOut"), 5000},
            {QStringLiteral("Endian"), 0}};
}

QList<PathRow> DevicePaths::list() const
{
    return withCompanion(m_path, [](QSqlDatabase db) {
        QList<PathRow> out;
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT * FROM topics ORDER BY TopicID"));
        execPrepared(q, QStringLiteral("Companion database"));
        while (q.next()) out << rowOf(q);
        return out;
    });
}

PathRow DevicePaths::load(int topicId) const
{
    return withCompanion(m_path, [topicId](QSqlDatabase db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT * FROM topics WHERE TopicID = ?"));
        q.addBindValue(topicId);
        execPrepared(q, QStringLiteral("Companion database"));
        // A TopicID with no stored row gives an empty map, not an error.
        return q.next() ? rowOf(q) : PathRow();
    });
}

int DevicePaths::post(PathRow& row)
{
    // the path list and the delete question know a path by its name
    if (row.value(QStringLiteral("TopicName")).toString().trimmed().isEmpty())
        throw databaseError(QStringLiteral("Field 'Path Name' must have a value"));
    return withCompanion(m_path, [&row](QSqlDatabase db) {
        const QSqlRecord columns = db.record(QStringLiteral("topics"));
        QStringList names;
        for (auto it = row.cbegin(); it != row.cend(); ++it)
            if (columns.indexOf(it.key()) >= 0 && it.key() != QLatin1String("TopicID")) names << it.key();
        int id = row.value(QStringLiteral("TopicID")).toInt();
        QSqlQuery q(db);
        // A positive TopicID updates the stored row; zero, a negative value or no TopicID at all
        // inserts.
        if (id > 0) {
            QStringList sets;
            for (const QString& n : names) sets << n + QStringLiteral(" = ?");
            q.prepare(QStringLiteral("UPDATE topics SET %1 WHERE TopicID = ?").arg(sets.join(QStringLiteral(", "))));
            for (const QString& n : names) q.addBindValue(row.value(n));
            q.addBindValue(id);
            execPrepared(q, QStringLiteral("Companion database"));
        } else {
            QStringList marks;
            for (int i = 0; i < names.size(); ++i) marks << QStringLiteral("?");
            q.prepare(QStringLiteral("INSERT INTO topics (%1) VALUES (%2)")
                          .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
            for (const QString& n : names) q.addBindValue(row.value(n));
            execPrepared(q, QStringLiteral("Companion database"));
            id = q.lastInsertId().toInt();
            // The new id is written back into the caller's row, which lets TForm11::edit select
            // the path just added.
            row[QStringLiteral("TopicID")] = id;
        }
        return id;
    });
}

void DevicePaths::remove(int topicId)
{
    withCompanion(m_path, [topicId](QSqlDatabase db) {
        // Both deletions commit together or not at all: any throw after the transaction begins is
        // rolled back and rethrown to the caller.
        if (!db.transaction()) throw databaseError(QStringLiteral("Companion database: ") + db.lastError().text());
        try {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("DELETE FROM items WHERE TopicID = ?"));
            q.addBindValue(topicId);
            execPrepared(q, QStringLiteral("Companion database"));
            q.prepare(QStringLiteral("DELETE FROM topics WHERE TopicID = ?"));
            q.addBindValue(topicId);
            execPrepared(q, QStringLiteral("Companion database"));
            if (!db.commit()) throw databaseError(QStringLiteral("Companion database: ") + db.lastError().text());
        } catch (...) {
            db.rollback();
            throw;
        }
        return 0;
    });
}

} // namespace qr
