#pragma once
// The one place where connections to the history server are made: every
// writer and reader of the history (the logger, the schema dialog, strip
// charts, viewers, the last-alarm table) opens its QMYSQL connection here,
// from HistoryServerSettings, with the connection time-out of the settings,
// so a server that is down costs one bounded connection attempt. The password
// goes to the driver only; error texts handed out never carry it.
//
// Because every connection is made here, here is also what the program
// knows of a server's reach: each attempt's outcome, and the connections
// that callers found gone (noteLost). A server whose last attempt waited
// (CostlyAttemptMs or more) and failed, or whose connection was lost, less
// than OutageMemoryMs ago, and that no attempt has reached since, is known
// to be down; one that refuses at once costs nobody a wait and is not. The
// main thread's readers (strip-chart pre-fill, viewers) do not wait on a
// server known to be down: they fail at once with their usual failure line.
// The history writer's worker goes on retrying with its growing pauses, and
// its first success ends the outage for every reader; without writes, a
// reader tries again once OutageMemoryMs have passed.
#include "common/HistoryServerSettings.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <atomic>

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
    // The main thread's open of a reader's connection: openFrom with the
    // connection time-out bounded (HistoryTasks::bounded); a server known
    // to be down is not tried: Refused at once, `error` saying so.
    static Result openForReading(const QString& connectionName, const HistoryServerSettings& s,
                                 QString* error = nullptr);
    // A reader's connection again after an error closed it: true when it is
    // open or opens; a server known to be down is not tried, and a
    // connection still open to it is closed, not waited on.
    static bool reopen(const QString& connectionName, QString* error = nullptr);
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

    // The server of these settings (of this connection) is known to be down.
    static bool knownDown(const HistoryServerSettings& s);
    static bool knownDown(const QSqlDatabase& db);
    // A connection to the server of these settings was found gone.
    static void noteLost(const HistoryServerSettings& s);
    static constexpr int OutageMemoryMs = 60000;
    static constexpr int CostlyAttemptMs = 1000;

    // The program's end: every connection of this process to a history
    // server is cut at once (its socket shut down), so a round trip still
    // waiting on it, a connection's opening too, fails now whatever the
    // server's speed; attempts made from then on fail at once. What was
    // sent without an answer may have arrived: the callers keep their marks.
    static void endAll();
    static bool ended();
    // The end of a run is over (its workers are gone): the process may
    // connect again (a test's next start, a dialog before it).
    static void startAll();
    // A worker's job that is over (its bound passed, the worker ends): once
    // *over holds, the connections this thread opens fail at once.
    static void endThreadWhen(const std::atomic<bool>* over);
    // Cuts the history connection that thread `tid` of this process waits
    // on now (an answer, a connection's opening), so that wait ends at once.
    // A thread that waits on none (an answer it reads as fast as it comes,
    // without end) has the connection it last said it works on cut
    // (noteInUse; openFrom says so of the connection it opens).
    static void cutWaitOf(int tid);
    // The calling thread works on this open connection now (on none: a
    // connection not open).
    static void noteInUse(const QSqlDatabase& db);

    // `name` as a back-quoted identifier (back-quotes doubled), for the few
    // places where a name cannot be a bound value (database names).
    static QString quoteIdentifier(const QString& name);

    // The error text with every occurrence of the password masked.
    static QString safeText(const QString& text, const HistoryServerSettings& s);
};

inline const QString CannotCreateConnectionText = QStringLiteral(" Cannot Create Connection to MariaDB SQL Server ");
inline const QString EndedText = QStringLiteral("the program ends: the history server is not tried");
inline const QString OverText = QStringLiteral("the attempt's time is over: the history server is not waited for");
inline const QString KnownDownText = QStringLiteral("the history server is known to be down; it was not waited for");
inline const QString FailToConnectText = QStringLiteral(" MariaDB SQL Server Fail To Connecting to ");

} // namespace qr
