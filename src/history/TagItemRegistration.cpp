#include "history/TagItemRegistration.h"

#include "history/HistoryConnection.h"

#include <QSqlQuery>

namespace qr::history {

bool WriteTagItem(const QSqlDatabase& history, int id, const QString& itemName, const QVariant& minimum,
                  const QVariant& maximum)
{
    QSqlQuery q(history);
    q.prepare(QStringLiteral("SELECT ID FROM tagitem WHERE ID = ?"));
    q.addBindValue(id);
    if (!q.exec()) return false;
    const bool found = q.next();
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

int RegisterLoggedVariables(const QSqlDatabase& config, const HistoryServerSettings& settings, QString* bannerLine)
{
    const QString name = QStringLiteral("MyTagItem");
    int written = 0;
    {
        if (HistoryConnection::openFrom(name, settings) != HistoryConnection::Result::Open) {
            HistoryConnection::remove(name);
            if (bannerLine) *bannerLine = QStringLiteral(" MariaDB SQL Server Fail To Connecting");
            return -1;
        }
        QSqlDatabase history = QSqlDatabase::database(name, false);
        QSqlQuery rows(config);
        if (rows.exec(QStringLiteral("SELECT ID, ItemName, MinValue, MaxValue FROM TagVariable WHERE DataLogger <> 0 ORDER BY ID"))) {
            while (rows.next())
                if (WriteTagItem(history, rows.value(0).toInt(), rows.value(1).toString(), rows.value(2).toInt(),
                                 rows.value(3).toInt()))
                    ++written;
        }
    }
    HistoryConnection::remove(name);
    return written;
}

} // namespace qr::history
