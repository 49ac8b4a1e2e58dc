#include "alarms/LastAlarmRead.h"

#include "common/AppException.h"
#include "text/DayCount.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace qr {

namespace {
const QString ConnectionName = QStringLiteral("MySQLAlarm");
} // namespace

std::optional<LastAlarmRecord> readLastAlarm(const HistoryServerSettings& s)
{
    std::optional<LastAlarmRecord> result;
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::contains(ConnectionName)
                              ? QSqlDatabase::database(ConnectionName, false)
                              : QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), ConnectionName);
        db.close();
        db.setHostName(s.Server);
        db.setPort(s.Port);
        db.setDatabaseName(s.Database);
        db.setUserName(s.User);
        db.setPassword(s.Password);
        const int timeout = s.ConnectionTimeOut > 0 ? s.ConnectionTimeOut : 15;
        db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=%1;MYSQL_OPT_WRITE_TIMEOUT=%1")
                                 .arg(timeout));
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("SELECT AlarmDateTime, AlarmFlag, AlarmMessage, ID, DataValue FROM lastalarm"))) {
                error = q.lastError().text();
            } else if (q.next()) {
                LastAlarmRecord r;
                r.AlarmDateTime = toDayCount(q.value(0).toDateTime());
                r.AlarmFlag = q.value(1).toInt();
                r.AlarmMessage = q.value(2).toString();
                r.ID = q.value(3).toInt();
                r.DataValue = q.value(4).toDouble();
                result = r;
            }
            q.finish();
            db.close();
        }
    }
    if (!error.isEmpty()) throw databaseError(error);
    return result;
}

} // namespace qr
