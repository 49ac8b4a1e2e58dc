/*
 * Writes tagitem rows on the history server, one per logged variable, either at once on a
 * connection opened for the call or through TagItemRegistrar's worker jobs. Each write goes
 * through onConnection, which opens a named connection from the settings, runs the work and
 * removes the connection again. WriteTagItem chooses between update and insert by looking the ID
 * up first, and WriteTagItems loops it over a list, optionally skipping IDs already present. The
 * registrar copies the settings into each job, and its probe job records whether the server was
 * reached so that the schema upgrade job may run.
 */
#include "history/TagItemRegistration.h"

#include "history/HistoryConnection.h"
#include "history/HistorySchema.h"
#include "platform/FileLog.h"

#include <QSet>
#include <QSqlQuery>

namespace qr::history {

namespace {

const QString FailToConnect = QStringLiteral("MariaDB SQL Server Fail To Connecting");

// Runs work on a connection of its own (one bounded attempt) and closes it;
// false when the connection could not be opened or work failed.
bool onConnection(const QString& name, const HistoryServerSettings& settings,
                  const std::function<bool(const QSqlDatabase&)>& work)
{
    bool ok = false;
    if (HistoryConnection::openFrom(name, HistoryTasks::bounded(settings)) == HistoryConnection::Result::Open)
        ok = work(QSqlDatabase::database(name, false));
    // Removed whether or not the connection opened or the work succeeded, so the name is free for
    // the next call.
    HistoryConnection::remove(name);
    return ok;
}

} // namespace

bool WriteTagItem(const QSqlDatabase& history, int id, const QString& itemName, const QVariant& minimum,
                  const QVariant& maximum, const std::function<bool()>& stop)
{
    QSqlQuery q(history);
    q.prepare(QStringLiteral("SELECT ID FROM tagitem WHERE ID = ?"));
    q.addBindValue(id);
    // A failed look-up or a stop writes nothing. stop is consulted only here, after the round
    // trip, and not before the statement that follows.
    if (!q.exec() || (stop && stop())) return false;
    const bool found = q.next();
    // Limits are written only as a pair. With a valid minimum and an invalid maximum, an update
    // sets only ItemName and an insert leaves Minimum and Maximum to the table.
    const bool limits = minimum.isValid() && maximum.isValid();
    if (found) {
        q.prepare(limits ? QStringLiteral("UPDATE tagitem SET ItemName = ?, Minimum = ?, Maximum = ? WHERE ID = ?")
                         : QStringLiteral("UPDATE tagitem SET ItemName = ? WHERE ID = ?"));
        q.addBindValue(itemName);
        if (limits) {
            q.addBindValue(minimum);
            q.addBindValue(maximum);
        }
        q.addBindValue(id);
    } else {
        q.prepare(limits ? QStringLiteral("INSERT INTO tagitem (ID, ItemName, Minimum, Maximum) VALUES (?, ?, ?, ?)")
                         : QStringLiteral("INSERT INTO tagitem (ID, ItemName) VALUES (?, ?)"));
        q.addBindValue(id);
        q.addBindValue(itemName);
        if (limits) {
            q.addBindValue(minimum);
            q.addBindValue(maximum);
        }
    }
    return q.exec();
}

QList<TagItemRow> LoggedVariables(const QSqlDatabase& config)
{
    QList<TagItemRow> out;
    QSqlQuery rows(config);
    // A failed query gives an empty list. MinValue and MaxValue go through toInt, so both limits
    // are valid and are written.
    if (rows.exec(QStringLiteral("SELECT ID, ItemName, MinValue, MaxValue FROM TagVariable WHERE DataLogger <> 0 ORDER BY ID")))
        while (rows.next())
            out.push_back({rows.value(0).toInt(), rows.value(1).toString(), rows.value(2).toInt(), rows.value(3).toInt()});
    return out;
}

int WriteTagItems(const QSqlDatabase& history, const QList<TagItemRow>& rows, bool onlyMissing,
                  const std::function<bool()>& stop)
{
    QSet<int> present;
    // All existing IDs are read once up front instead of by one look-up per row. Without
    // onlyMissing the set stays empty and every row is attempted.
    if (onlyMissing) {
        QSqlQuery q(history);
        if (!q.exec(QStringLiteral("SELECT ID FROM tagitem"))) return -1;
        while (q.next()) present.insert(q.value(0).toInt());
    }
    int written = 0;
    for (const TagItemRow& r : rows) {
        if (stop && stop()) break;
        // For example, rows with IDs 1, 2 and 3 against a tagitem holding 2 give two writes and a
        // result of 2 when both succeed. A failed write is not counted and does not end the loop.
        if (!present.contains(r.id) && WriteTagItem(history, r.id, r.itemName, r.minimum, r.maximum, stop)) ++written;
        // each variable's answers are progress, as a read's rows are: many
        // missing rows on a slow server are not cut by the read's time
        HistoryTasks::rowArrived();
    }
    return written;
}

int RegisterLoggedVariables(const QSqlDatabase& config, const HistoryServerSettings& settings, QString* bannerLine)
{
    const QList<TagItemRow> rows = LoggedVariables(config);
    int written = -1;
    // The work always reports success, so opened means only that the connection opened; the count
    // is returned even when it is 0.
    const bool opened = onConnection(QStringLiteral("MyTagItem"), settings, [&](const QSqlDatabase& history) {
        written = WriteTagItems(history, rows, false);
        return true;
    });
    if (!opened && bannerLine) *bannerLine = QStringLiteral(" MariaDB SQL Server Fail To Connecting");
    return opened ? written : -1;
}

TagItemRegistrar::TagItemRegistrar(const HistoryServerSettings& settings, QObject* context)
    : m_settings(settings), m_context(context)
{
}

void TagItemRegistrar::registerVariable(const TagItemRow& row)
{
    // Copied now, so a job that runs later uses the settings as they stood when it was asked for.
    const HistoryServerSettings s = m_settings;
    m_tasks.postRead(m_context, [s, row]() -> HistoryTasks::Result {
        if (onConnection(QStringLiteral("VariableTagItem"), s, [&](const QSqlDatabase& history) {
                return WriteTagItem(history, row.id, row.itemName, row.minimum, row.maximum);
            }))
            return {};
        // An empty answer means done. On failure to open or to write, the answer is a call that
        // writes the failure line to the file log.
        return [] { FileLog::write(FailToConnect); };
    });
}

void TagItemRegistrar::unregisterVariable(int id)
{
    const HistoryServerSettings s = m_settings;
    m_tasks.postRead(m_context, [s, id]() -> HistoryTasks::Result {
        if (onConnection(QStringLiteral("VariableTagItem"), s, [&](const QSqlDatabase& history) {
                QSqlQuery q(history);
                q.prepare(QStringLiteral("DELETE FROM tagitem WHERE ID = ?"));
                q.addBindValue(id);
                // Deleting an ID that has no row still succeeds, so it is not logged as a failure.
                return q.exec();
            }))
            return {};
        return [] { FileLog::write(FailToConnect); };
    });
}

void TagItemRegistrar::probe(const QList<TagItemRow>& logged, std::function<void(bool reached)> done)
{
    const HistoryServerSettings s = m_settings;
    // the tasks outlive their jobs: the program's end waits for the row in hand only
    m_tasks.postRead(m_context, [this, s, logged, done = std::move(done), tasks = &m_tasks]() -> HistoryTasks::Result {
        // The work returns true whatever WriteTagItems did, so reached says only that the
        // connection opened.
        const bool reached = onConnection(QStringLiteral("MyHistoryProbe"), s, [&](const QSqlDatabase& history) {
            // The stop test is the tasks' ending flag, checked before each row and after each
            // look-up.
            WriteTagItems(history, logged, true, [tasks] { return tasks->ending(); });
            return true;
        });
        // Read by the upgrade job, which does nothing until some probe has set this.
        m_probeReached = reached;
        return [reached, done] {
            if (done) done(reached);
        };
    });
    // Posted on every probe; the job returns at once after an upgrade has succeeded or while no
    // probe has reached the server.
    upgradeSchema();
}

void TagItemRegistrar::upgradeSchema()
{
    const HistoryServerSettings s = m_settings;
    m_tasks.post(m_context, [this, s]() -> HistoryTasks::Result {
        if (m_upgraded || !m_probeReached) return {};
        // Adding a key to a table of millions of rows takes the server a
        // while, once; the history writes to that table wait for it in their
        // queue. A failure (no such table yet, say) is tried at the next probe.
        m_upgraded = onConnection(QStringLiteral("MyHistoryUpgrade"), s, [&](const QSqlDatabase& history) {
            QSqlQuery q(history);
            // Statements run in their listed order on one query. The first failure skips the rest
            // and leaves m_upgraded false.
            for (const QString& sql : upgradeStatements(s.Database))
                if (!q.exec(sql)) return false;
            return true;
        });
        return {};
    });
}

} // namespace qr::history
