#include "history/HistoryConnection.h"

#include <QSqlError>

namespace qr {

QSqlDatabase HistoryConnection::configure(const QString& connectionName, const HistoryServerSettings& s)
{
    QSqlDatabase db = QSqlDatabase::contains(connectionName)
                          ? QSqlDatabase::database(connectionName, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connectionName);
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

void HistoryConnection::disconnect(const QString& connectionName)
{
    if (QSqlDatabase::contains(connectionName)) QSqlDatabase::database(connectionName, false).close();
}

bool HistoryConnection::probe(const HistoryServerSettings& s, QString* error)
{
    const QString name = QStringLiteral("qr_history_probe");
    bool ok = false;
    {
        configure(name, s);
        ok = open(name, error);
        disconnect(name);
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace qr
