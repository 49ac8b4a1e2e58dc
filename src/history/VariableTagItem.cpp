/*
 * Writes or deletes one variable's tagitem row on a named history connection. The connection is
 * opened from the settings for that call alone and removed at the end, whatever happened. Each
 * failure, whether in opening or in the statement, is written to the file log, and nothing is
 * returned to the caller.
 */
#include "history/VariableTagItem.h"

#include "history/HistoryConnection.h"
#include "history/TagItemRegistration.h"
#include "platform/FileLog.h"

#include <QSqlQuery>

namespace qr::history {

namespace {

const QString ConnectionName = QStringLiteral("VariableTagItem");
const QString FailToConnect = QStringLiteral("MariaDB SQL Server Fail To Connecting");

} // namespace

void RegisterVariableTagItem(const HistoryServerSettings& settings, int id, const QString& itemName, int minimum, int maximum)
{
    {
        if (HistoryConnection::openFrom(ConnectionName, settings) != HistoryConnection::Result::Open) {
            FileLog::write(FailToConnect);
        } else if (!WriteTagItem(QSqlDatabase::database(ConnectionName, false), id, itemName, minimum, maximum)) {
            FileLog::write(FailToConnect);
        }
    }
    HistoryConnection::remove(ConnectionName);
}

void UnregisterVariableTagItem(const HistoryServerSettings& settings, int id)
{
    {
        const HistoryConnection::Result r = HistoryConnection::openFrom(ConnectionName, settings);
        if (r != HistoryConnection::Result::Open) {
            // A connection that cannot even be made is told apart by its leading blank.
            FileLog::write(r == HistoryConnection::Result::NoDriver ? QLatin1Char(' ') + FailToConnect : FailToConnect);
        } else {
            // The query lives inside the inner block, so it is destroyed before the connection is
            // removed below.
            QSqlQuery q(QSqlDatabase::database(ConnectionName, false));
            q.prepare(QStringLiteral("DELETE FROM tagitem WHERE ID = ?"));
            q.addBindValue(id);
            if (!q.exec()) FileLog::write(FailToConnect);
        }
    }
    HistoryConnection::remove(ConnectionName);
}

} // namespace qr::history
