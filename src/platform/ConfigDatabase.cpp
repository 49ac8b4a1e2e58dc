#include "platform/ConfigDatabase.h"

#include "common/AppException.h"
#include "platform/LockTries.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlDriver>
#include <QThread>
#include <QUrl>
#include <QVarLengthArray>

#include <sqlite3.h>

namespace qr {

namespace {

// The name rule of the run time (registry/CaselessName): blanks around a
// name are no part of it (QString::trimmed's blanks), and letters count
// without their case (QString::toLower).
void caselessText(sqlite3_context* context, int, sqlite3_value** args)
{
    if (sqlite3_value_type(args[0]) == SQLITE_NULL) return sqlite3_result_null(context);
    // the file's own encoding, so that neither the argument nor the result
    // is converted on the way
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(args[0]));
    const int bytes = sqlite3_value_bytes(args[0]);
    if (!text) return sqlite3_result_error_nomem(context);
    // A name of ASCII characters only (nearly every name; a lookup runs once
    // per row of a table) is trimmed and lowered byte by byte, as trimmed
    // and toLower treat those characters.
    for (int i = 0; i < bytes; ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) {
            const QByteArray wide = QString::fromUtf8(text, bytes).trimmed().toLower().toUtf8();
            return sqlite3_result_text(context, wide.constData(), int(wide.size()), SQLITE_TRANSIENT);
        }
    }
    int begin = 0, end = bytes;
    while (begin < end && QChar::isSpace(char32_t(text[begin]))) ++begin;
    while (end > begin && QChar::isSpace(char32_t(text[end - 1]))) --end;
    QVarLengthArray<char, 256> lower(end - begin);
    for (int i = begin; i < end; ++i) {
        const char c = text[i];
        lower[i - begin] = c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
    }
    sqlite3_result_text(context, lower.constData(), end - begin, SQLITE_TRANSIENT);
}

bool addCaseless(const QSqlDatabase& db)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) return false;
    sqlite3* h = *static_cast<sqlite3* const*>(handle.constData());
    return h && sqlite3_create_function_v2(h, "caseless", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, caselessText,
                                           nullptr, nullptr, nullptr) == SQLITE_OK;
}

QSqlDatabase addConnection(const QString& connectionName, const QString& absolutePath, int busyTimeoutMs)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    // mode=rw: SQLite must not create a missing file behind our back
    db.setDatabaseName(QStringLiteral("file:") + QString::fromUtf8(QUrl::toPercentEncoding(absolutePath, "/")) + QStringLiteral("?mode=rw"));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    return db;
}

} // namespace

QSqlDatabase ConfigDatabase::open(const QString& connectionName, const QString& path, int busyTimeoutMs)
{
    const QFileInfo fi(path);
    if (!fi.exists())
        throw databaseError(QStringLiteral("Could not find file '%1'.").arg(fi.absoluteFilePath()));
    if (!fi.isReadable())
        throw databaseError(QStringLiteral("Cannot open file '%1': permission denied.").arg(fi.absoluteFilePath()));

    close(connectionName);
    QSqlDatabase db = addConnection(connectionName, fi.absoluteFilePath(), busyTimeoutMs);
    if (!db.open()) {
        const QString err = db.lastError().text();
        QSqlDatabase::removeDatabase(connectionName);
        throw databaseError(QStringLiteral("Cannot open '%1': %2").arg(fi.absoluteFilePath(), err));
    }
    if (!addCaseless(db)) {
        db.close();
        QSqlDatabase::removeDatabase(connectionName);
        throw databaseError(QStringLiteral("Cannot open '%1': the name comparison could not be set up").arg(fi.absoluteFilePath()));
    }
    // A file that is not a database fails at its first read, not at open.
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
        const QString err = probe.lastError().text();
        probe.finish();
        db.close();
        if (isLockError(err))
            throw databaseError(QStringLiteral("'%1' is locked by another program: %2").arg(fi.absoluteFilePath(), err));
        throw databaseError(QStringLiteral("'%1' is not a readable database: %2").arg(fi.absoluteFilePath(), err));
    }
    return db;
}

void ConfigDatabase::close(const QString& connectionName)
{
    if (!QSqlDatabase::contains(connectionName)) return;
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

bool ConfigDatabase::isHeld(const QString& path)
{
    const QFileInfo fi(path);
    if (!fi.exists()) return false;
    const QString connection = QStringLiteral("qr_held_probe");
    close(connection);
    QString error; // SQLite's own words, without the path (which may hold any word)
    {
        QSqlDatabase db = addConnection(connection, fi.absoluteFilePath(), 0);
        if (db.open()) {
            QSqlQuery q(db);
            // an exclusive lock stops the read; a write lock, and a read
            // lock kept open (which a commit has to wait for), stop the
            // exclusive BEGIN, which takes its lock at once
            if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) || !q.exec(QStringLiteral("BEGIN EXCLUSIVE")))
                error = q.lastError().databaseText();
            else
                q.exec(QStringLiteral("ROLLBACK"));
        } else {
            error = db.lastError().databaseText();
        }
    }
    close(connection);
    return isLockError(error);
}

bool ConfigDatabase::isHeldByAnother(const QString& path, int looks)
{
    const int inARow = std::min(looks, LockTries::QuickTries);
    int row = 0;
    for (int look = 0; look < looks; ++look) {
        if (look > 0) QThread::msleep(LockTries::QuickPauseMs);
        const OwnWrite::Since lookSince;
        if (!isHeld(path)) return false;
        // a look that met the program's own write neither counts nor ends the row
        if (!lookSince.met() && ++row >= inARow) return true;
    }
    return false;
}

bool ConfigDatabase::isLockError(const QString& text)
{
    return text.contains(QLatin1String("locked"), Qt::CaseInsensitive) || text.contains(QLatin1String("busy"), Qt::CaseInsensitive);
}

bool ConfigDatabase::isHeldFailure(const QString& className, const QString& message)
{
    if (className != QLatin1String("EDatabaseError")) return false;
    // the compaction has its own words for a lock it tried to take in vain
    return isLockError(message) || message.endsWith(QLatin1String(" for exclusive use."));
}

QString ConfigDatabase::heldText() { return QStringLiteral("The configuration file is held by another program."); }

QString ConfigDatabase::heldFailureText(const QString& className, const QString& message)
{
    if (!isHeldFailure(className, message)) return {};
    // the sentence the operator reads first, the database's own words after it
    return heldText() + QStringLiteral(" Try again when it is free.\n") + message;
}

QString ConfigDatabase::pathOf(const QSqlDatabase& db)
{
    QString name = db.databaseName();
    if (!name.startsWith(QLatin1String("file:"))) return name;
    name = name.mid(5);
    const qsizetype query = name.indexOf(QLatin1Char('?'));
    if (query >= 0) name.truncate(query);
    return QUrl::fromPercentEncoding(name.toUtf8());
}

} // namespace qr
