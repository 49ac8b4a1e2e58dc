#include "history/HistoryConnection.h"

#include <QSqlDriver>
#include <QStringList>

namespace qr {

namespace {
const QString Driver = QStringLiteral("QMYSQL");
}

QSqlDatabase HistoryConnection::configure(const QString& connectionName, const HistoryServerSettings& s)
{
    QSqlDatabase db = QSqlDatabase::contains(connectionName) ? QSqlDatabase::database(connectionName, false)
                                                             : QSqlDatabase::addDatabase(Driver, connectionName);
    db.close();
    db.setHostName(s.Server);
    db.setPort(s.Port);
    db.setDatabaseName(s.Database);
    db.setUserName(s.User);
    db.setPassword(s.Password);
    const int timeout = s.ConnectionTimeOut > 0 ? s.ConnectionTimeOut : 15;
    db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=%1;MYSQL_OPT_WRITE_TIMEOUT=%1")
                             .arg(timeout));
    return db;
}

bool HistoryConnection::open(const QString& connectionName, QString* error)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (db.open()) return true;
    if (error) *error = db.lastError().text();
    return false;
}

HistoryConnection::Result HistoryConnection::openFrom(const QString& connectionName, const HistoryServerSettings& s,
                                                      QString* error)
{
    if (!QSqlDatabase::isDriverAvailable(Driver)) {
        if (error) *error = QStringLiteral("The QMYSQL driver is not available");
        return Result::NoDriver;
    }
    QSqlDatabase db = configure(connectionName, s);
    if (!db.isValid()) {
        if (error) *error = QStringLiteral("The QMYSQL driver is not available");
        return Result::NoDriver;
    }
    if (db.open()) return Result::Open;
    if (error) *error = safeText(db.lastError().text(), s);
    return Result::Refused;
}

void HistoryConnection::disconnect(const QString& connectionName)
{
    if (QSqlDatabase::contains(connectionName)) QSqlDatabase::database(connectionName, false).close();
}

void HistoryConnection::remove(const QString& connectionName)
{
    if (!QSqlDatabase::contains(connectionName)) return;
    QSqlDatabase::database(connectionName, false).close();
    QSqlDatabase::removeDatabase(connectionName);
}

const QStringList& HistoryConnection::moduleConnectionNames()
{
    static const QStringList n{QStringLiteral("MyHistory"), QStringLiteral("MySQLAlarm"), QStringLiteral("MyEvent"),
                               QStringLiteral("MyChart")};
    return n;
}

QString HistoryConnection::bannerText(Result result, const HistoryServerSettings& s)
{
    if (result == Result::NoDriver) return CannotCreateConnectionText;
    return FailToConnectText + s.Server + QLatin1Char(':') + s.Database;
}

bool HistoryConnection::isConnectionError(const QSqlError& e)
{
    if (e.type() == QSqlError::ConnectionError) return true;
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok);
    if (!ok) return false;
    switch (code) {
    case 1040: // too many connections
    case 1053: // server shutdown in progress
    case 1927: // connection was killed
    case 2002: // cannot connect through the socket
    case 2003: // cannot connect to the server
    case 2006: // server has gone away
    case 2013: // lost connection during query (also a read time-out)
    case 2055: // lost connection at a system call
        return true;
    default:
        return false;
    }
}

QString HistoryConnection::quoteIdentifier(const QString& name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('`'), QStringLiteral("``"));
    return QLatin1Char('`') + quoted + QLatin1Char('`');
}

QString HistoryConnection::safeText(const QString& text, const HistoryServerSettings& s)
{
    if (s.Password.isEmpty()) return text;
    QString t = text;
    t.replace(s.Password, QStringLiteral("***"));
    return t;
}

} // namespace qr
