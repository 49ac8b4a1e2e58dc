#include "shell/CompactDatabase.h"

#include "common/AppException.h"
#include "platform/ConfigDatabase.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

namespace qr {

namespace {

// One attempt: open without waiting for locks, take the write lock, vacuum.
// False when another process holds the database; any other failure (a file
// that is no database, no permission) is thrown at once, not retried.
bool tryVacuum(const QString& connection, const QString& path, QString& error)
{
    bool done = false;
    try {
        QSqlDatabase db = ConfigDatabase::open(connection, path, 0);
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("BEGIN EXCLUSIVE"))) {
            error = q.lastError().text();
        } else {
            q.exec(QStringLiteral("COMMIT"));
            done = q.exec(QStringLiteral("VACUUM"));
            if (!done) error = q.lastError().text();
        }
    } catch (const AppException& e) {
        error = e.message();
    }
    ConfigDatabase::close(connection);
    if (!done && !ConfigDatabase::isLockError(error)) throw databaseError(error);
    return done;
}

} // namespace

void CompactDatabase(const QString& fileName, const QString& connectionName, bool reopen)
{
    const QString path = QFileInfo(fileName).absoluteFilePath();
    if (!QFileInfo::exists(path)) throw databaseError(QStringLiteral("Could not find file '%1'.").arg(path));
    if (!connectionName.isEmpty() && QSqlDatabase::contains(connectionName))
        QSqlDatabase::database(connectionName, false).close();

    QString error;
    bool done = false;
    for (int attempt = 0; attempt < 10 && !done; ++attempt) {
        done = tryVacuum(QStringLiteral("qr_compact"), path, error);
        if (!done) QThread::msleep(100);
    }
    if (!done) throw databaseError(QStringLiteral("Error opening %1 for exclusive use.").arg(fileName));

    if (!connectionName.isEmpty() && reopen && QSqlDatabase::contains(connectionName)) {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        if (!db.open()) throw databaseError(db.lastError().text());
    }
}

} // namespace qr
