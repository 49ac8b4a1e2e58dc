/*
 * Reads a connection's server thread and client host from PROCESSLIST. It ends an earlier
 * connection by checking every 20 ms whether a row with both values is still there. KILL is sent
 * at most once. It stops when the row is gone, a query fails, boundMs passes, or `over` returns
 * true.
 */
#include "history/EarlierConnection.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QVariant>
#include <chrono>
#include <thread>

namespace qr {

ServerConnection serverConnectionOf(const QSqlDatabase& db)
{
    ServerConnection c;
    QSqlQuery self(db);
    // With no row or a failed query the thread stays 0, which endEarlierConnection() treats as
    // nothing to end.
    if (self.exec(QStringLiteral("SELECT ID, HOST FROM information_schema.PROCESSLIST WHERE ID = CONNECTION_ID()"))
        && self.next()) {
        c.thread = self.value(0).toLongLong();
        c.client = self.value(1).toString();
    }
    return c;
}

bool endEarlierConnection(const QSqlDatabase& db, const ServerConnection& earlier, int boundMs,
                          const std::function<bool()>& over, QSqlError& error)
{
    if (earlier.thread == 0) return true;
    QElapsedTimer waited;
    waited.start();
    bool killed = false;
    for (;;) {
        // Checked every round, so a stop request takes effect within one 20 ms pause.
        if (over && over()) return false;
        QSqlQuery there(db);
        there.prepare(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = ? AND HOST = ?"));
        there.bindValue(0, earlier.thread);
        there.bindValue(1, earlier.client);
        if (!there.exec() || !there.next()) {
            error = there.lastError();
            return false;
        }
        // A count of 0 means no connection has both the thread and the host: it is gone, or the
        // thread number now belongs to another client.
        if (there.value(0).toInt() == 0) return true;
        // The result of KILL is not checked; the next count shows whether the connection went.
        if (!killed && !(over && over())) {
            // an error (gone meanwhile, another user's) shows in the wait
            QSqlQuery kill(db);
            kill.prepare(QStringLiteral("KILL CONNECTION ?"));
            kill.bindValue(0, earlier.thread);
            kill.exec();
            killed = true;
        }
        // Checked after the kill, so even with boundMs 0 one KILL goes out before the function
        // gives up.
        if (waited.elapsed() >= boundMs) {
            error = QSqlError(QStringLiteral("the connection of an earlier attempt is still open at the server"),
                              QStringLiteral("what it sent may still arrive (thread %1)").arg(earlier.thread),
                              QSqlError::StatementError);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace qr
