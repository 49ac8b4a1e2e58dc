/*
 * Opens a named history connection on the calling thread, reads the first row of lastalarm into a
 * record, removes the connection on every path, and only then throws any error it collected, so a
 * failed read never leaves the connection open.
 */
#include "alarms/LastAlarmRead.h"

#include "common/AppException.h"
#include "history/HistoryConnection.h"
#include "text/DayCount.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace qr {

namespace {
// MySQLAlarm's read, made on the reading thread
const QString ConnectionName = QStringLiteral("MySQLAlarmRead");
} // namespace

std::optional<LastAlarmRecord> readLastAlarm(const HistoryServerSettings& s)
{
    std::optional<LastAlarmRecord> result;
    QString error;
    {
        if (HistoryConnection::openFrom(ConnectionName, s, &error) != HistoryConnection::Result::Open) {
            // A failed open with no text still throws, with the refused banner.
            if (error.isEmpty()) error = HistoryConnection::bannerText(HistoryConnection::Result::Refused, s);
        } else {
            QSqlDatabase db = QSqlDatabase::database(ConnectionName, false);
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("SELECT AlarmDateTime, AlarmFlag, AlarmMessage, ID, DataValue FROM lastalarm"))) {
                error = HistoryConnection::safeText(q.lastError().text(), s);
            } else if (q.next()) {
                LastAlarmRecord r;
                r.AlarmDateTime = toDayCount(q.value(0).toDateTime());
                r.AlarmFlag = q.value(1).toInt();
                r.AlarmMessage = q.value(2).toString();
                r.ID = q.value(3).toInt();
                r.DataValue = q.value(4).toDouble();
                result = r;
            }
        }
    }
    HistoryConnection::remove(ConnectionName);
    if (!error.isEmpty()) throw databaseError(error);
    return result;
}

} // namespace qr
