#pragma once
// The tagitem rows: one per logged variable (ID = TagVariable.ID), so the
// viewers can name the variables of taglog and alarmlog.
#include "common/HistoryServerSettings.h"
#include "history/HistoryTasks.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <functional>

namespace qr::history {

// What a tagitem row takes from its variable.
struct TagItemRow {
    int id = 0;
    QString itemName;
    QVariant minimum; // MinValue; none: left as it is
    QVariant maximum; // MaxValue
};

// Edits the tagitem row of that ID or appends one: ID and ItemName, and
// Minimum and Maximum when given. Values are bound. Writes nothing (false)
// when stop() says so once the row is looked up.
bool WriteTagItem(const QSqlDatabase& history, int id, const QString& itemName, const QVariant& minimum = {},
                  const QVariant& maximum = {}, const std::function<bool()>& stop = {});

// The TagVariable rows with DataLogger set, in ID order.
QList<TagItemRow> LoggedVariables(const QSqlDatabase& config);

// Writes the rows; with onlyMissing, only those whose ID has no tagitem row
// yet; stops before the next row once stop() says so. Returns the rows
// written, -1 when tagitem cannot be read.
int WriteTagItems(const QSqlDatabase& history, const QList<TagItemRow>& rows, bool onlyMissing,
                  const std::function<bool()>& stop = {});

// Every TagVariable row with DataLogger set gets its tagitem row (ID,
// ItemName, Minimum from MinValue, Maximum from MaxValue) on one history
// connection. When the connection cannot be opened, bannerLine gets the
// banner text and nothing is written. Returns the rows written, -1 on failure.
int RegisterLoggedVariables(const QSqlDatabase& config, const HistoryServerSettings& settings,
                            QString* bannerLine = nullptr);

// The registrations that happen while the program runs, each on a worker
// with one bounded connection attempt, so the main thread never waits on
// the server: a variable's row when it is saved or deleted in the editor
// (written whenever the server can be reached at that moment; a failure
// writes "MariaDB SQL Server Fail To Connecting" to the file log), and the
// probe of the history server, which registers every logged variable that
// still lacks its row.
class TagItemRegistrar {
public:
    // settings: the program's HistoryServerSettings (copied at each call);
    // context: an object of the main thread that outlives the answers wanted.
    TagItemRegistrar(const HistoryServerSettings& settings, QObject* context);

    void registerVariable(const TagItemRow& row);
    void unregisterVariable(int id);
    // Connects and registers what is missing; reached(true) when the server
    // opened the history database, on the main thread. The first probe that
    // reaches it then gives a database of an earlier version the keys it
    // lacks (after the answer: the start does not wait for it).
    void probe(const QList<TagItemRow>& logged, std::function<void(bool reached)> done);

    // The program's end: nothing more is registered, and the job on its
    // way stops before its next round trip.
    void stop() { m_tasks.stop(); }
    bool busy() const { return m_tasks.busy(); }
    bool waitIdle(int timeoutMs = 30000) { return m_tasks.waitIdle(timeoutMs); }

private:
    void upgradeSchema();

    const HistoryServerSettings& m_settings;
    QObject* m_context;
    // on the worker only; declared before it, so they outlive its jobs
    bool m_probeReached = false;
    bool m_upgraded = false;
    HistoryTasks m_tasks;
};

} // namespace qr::history
