#pragma once
// The one place where connections to the history server are made: every
// writer and reader of the history (the logger, the schema dialog, strip
// charts, viewers, the last-alarm table) opens its QMYSQL connection here,
// from HistoryServerSettings, with the connection time-out of the settings,
// so a server that is down costs one bounded connection attempt. The password
// goes to the driver only; error texts handed out never carry it.
#include "common/HistoryServerSettings.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>

namespace qr {

class HistoryConnection {
public:
    enum class Result { Open, NoDriver, Refused };

    // Adds (or retargets) the named QMYSQL connection without opening it.
    // Connections are per thread: a worker configures its own name.
    static QSqlDatabase configure(const QString& connectionName, const HistoryServerSettings& s);
    // Opens it; false with the driver's error text (no password in it) on failure.
    static bool open(const QString& connectionName, QString* error = nullptr);
    // configure() and open() in one step, telling a missing driver apart
    // from a server that refuses or cannot be reached.
    static Result openFrom(const QString& connectionName, const HistoryServerSettings& s, QString* error = nullptr);
    static void disconnect(const QString& connectionName);
    // Closes and forgets the connection (call in the thread that made it).
    static void remove(const QString& connectionName);
    // The data module's history connections, retargeted together whenever
    // the settings change: MyHistory, MySQLAlarm, MyEvent, MyChart.
    static const QStringList& moduleConnectionNames();

    // Banner lines (shown after the time, on the alarm banner) for a failed open.
    static QString bannerText(Result result, const HistoryServerSettings& s);

    // True when the error means the connection is gone (the server went
    // away, the connection was lost or timed out, the server shuts down):
    // the statement may be tried again on a new connection.
    static bool isConnectionError(const QSqlError& e);

    // `name` as a back-quoted identifier (back-quotes doubled), for the few
    // places where a name cannot be a bound value (database names).
    static QString quoteIdentifier(const QString& name);

    // The error text with every occurrence of the password masked.
    static QString safeText(const QString& text, const HistoryServerSettings& s);
};

inline const QString CannotCreateConnectionText = QStringLiteral(" Cannot Create Connection to MariaDB SQL Server ");
inline const QString FailToConnectText = QStringLiteral(" MariaDB SQL Server Fail To Connecting to ");

} // namespace qr
