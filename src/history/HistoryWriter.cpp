#include "history/HistoryWriter.h"

#include "history/HistoryConnection.h"
#include "history/HistoryTasks.h"
#include "platform/Clock.h"
#include "platform/FileLog.h"
#include "text/NumberText.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <vector>

namespace qr {

namespace {
enum Table { TagLog, AlarmLog, EventLog, TableCount };
}

struct HistoryWriter::Batch {
    HistoryServerSettings settings;
    std::vector<TagLogRow> tag;
    std::vector<AlarmLogRow> alarm;
    std::vector<EventLogRow> event;
    quint64 start[TableCount] = {0, 0, 0};
};

struct HistoryWriter::Outcome {
    // Written: the connection held (a table may still have failed on its own)
    enum Kind { Written, NoDriver, ConnectFailed, Lost };
    Kind kind = Written;
    size_t rows[TableCount] = {0, 0, 0};      // rows written, per table
    quint64 start[TableCount] = {0, 0, 0};
    bool sent[TableCount] = {false, false, false};   // the batch held rows of the table
    bool failed[TableCount] = {false, false, false}; // the table's rows stay queued
    QString tableError[TableCount];
    HistoryServerSettings settings;
    QString failure;       // why the connection failed or was lost
    QStringList logLines;  // refused rows, values written as 0, values the server changed
};

namespace {

std::atomic<int> g_writerCount{0};

const char* const InsertHead[] = {
    "INSERT IGNORE INTO taglog (ID,DataDateTime,DataValue,PostToServer) VALUES ",
    "INSERT IGNORE INTO alarmlog (ID,AlarmDateTime,DataValue,LowLimit,HighLimit,AlarmMessage,AlarmFlag,AlarmPriority,"
    "PostToServer) VALUES ",
    "INSERT IGNORE INTO tagevent (EventName,DataDateTime,ID,DataValue,PostToServer) VALUES ",
};
const char* const TableName[] = {"taglog", "alarmlog", "tagevent"};
constexpr int ColumnCount[] = {4, 9, 5};

bool sameSettings(const HistoryServerSettings& a, const HistoryServerSettings& b)
{
    return a.Server == b.Server && a.Port == b.Port && a.ConnectionTimeOut == b.ConnectionTimeOut
           && a.Database == b.Database && a.User == b.User && a.Password == b.Password && a.Direct == b.Direct;
}

// The ways the server changes a value on the way in instead of refusing
// it (the statements insert with IGNORE), by the warning codes it gives and
// the column it names. A number rounded to the column's decimals comes as a
// note, not a warning: that is what the column is for and is not told.
enum Change { Clipped, Cut, NotLatin1, ZeroDate, ChangeCount };

bool isDateColumn(const QString& warning)
{
    return warning.contains(QLatin1String("column 'DataDateTime'"))
           || warning.contains(QLatin1String("column 'AlarmDateTime'"));
}

int changeOf(const QString& level, int warningCode, const QString& text)
{
    if (level.compare(QLatin1String("Note"), Qt::CaseInsensitive) == 0) return -1;
    switch (warningCode) {
    case 1264:                   // out of range value
    case 1265:                   // data truncated
    case 1292:                   // incorrect date-time value
        if (isDateColumn(text)) return ZeroDate;
        return warningCode == 1264 ? Clipped : warningCode == 1265 ? Cut : -1;
    case 1406: return Cut;       // data too long
    case 1366: return NotLatin1; // incorrect string value: stored with "?"
    default: return -1;
    }
}

const char* const ChangeText[] = {"numbers outside the column's range were clipped",
                                  "texts longer than the column were cut",
                                  "characters outside latin1 were stored as \"?\"",
                                  "dates it cannot hold were stored as 0000-00-00"};

QString serverName(const HistoryServerSettings& s)
{
    return FileLog::name(s.Server) + QLatin1Char(':') + QString::number(s.Port);
}

} // namespace

// Lives on the worker thread: its connection, its prepared statements and
// what it has already said once.
struct HistoryWriter::Worker {
    QString connection = QStringLiteral("MyLogFlush%1").arg(++g_writerCount);
    HistoryServerSettings used;
    bool configured = false;
    std::map<std::pair<int, int>, QSqlQuery> statements; // (table, rows)
    bool warnedNonNumeric[3] = {false, false, false};
    // what the server changed, said once per table and kind in a run: the
    // same columns change the same way after every reconnection
    bool saidChange[TableCount][ChangeCount] = {};
    // Whether a rollback undoes a table's rows. Aria and MyISAM keep every
    // statement that ran, whatever happens to the transaction: such rows
    // count as written even when the batch fails later. Unknown: yes, so a
    // row is never taken for written when it might not be.
    bool transactional[3] = {true, true, true};
    size_t done[3] = {0, 0, 0};

    ~Worker() { close(); }

    // The connection is closed first: the prepared statements freed after
    // it are detached from it and send nothing over a connection that may
    // be gone. Nothing here holds the connection when it is removed.
    void close()
    {
        HistoryConnection::disconnect(connection);
        statements.clear();
        HistoryConnection::remove(connection);
        configured = false;
    }

    QSqlQuery* statement(QSqlDatabase& db, int table, int rows, QSqlError& error)
    {
        const auto key = std::make_pair(table, rows);
        auto it = statements.find(key);
        if (it != statements.end()) return &it->second;
        QString sql = QString::fromLatin1(InsertHead[table]);
        QString one = QStringLiteral("(?");
        for (int c = 1; c < ColumnCount[table]; ++c) one += QStringLiteral(",?");
        one += QLatin1Char(')');
        sql.reserve(sql.size() + rows * (one.size() + 1));
        for (int r = 0; r < rows; ++r) {
            if (r) sql += QLatin1Char(',');
            sql += one;
        }
        QSqlQuery q(db);
        if (!q.prepare(sql)) {
            error = q.lastError();
            return nullptr;
        }
        // a handful of sizes is enough: full statements and the last remainders
        if (statements.size() > 16) statements.clear();
        return &statements.emplace(key, std::move(q)).first->second;
    }

    double number(const QString& text, int table, int id, const char* column, QStringList& log)
    {
        double v = 0;
        if (TryStrToFloat(text, v)) return v;
        // a number column never takes a text: it is written as 0
        if (!warnedNonNumeric[table]) {
            warnedNonNumeric[table] = true;
            log << QStringLiteral("History %1 value of variable %2 is no number (%3); written as 0")
                       .arg(QLatin1String(TableName[table]))
                       .arg(id)
                       .arg(QLatin1String(column));
        }
        return 0;
    }

    void bind(QSqlQuery& q, int& p, const TagLogRow& r, QStringList& log)
    {
        q.bindValue(p++, r.ID);
        q.bindValue(p++, r.DataDateTime);
        q.bindValue(p++, number(r.DataValue, TagLog, r.ID, "DataValue", log));
        q.bindValue(p++, r.PostToServer);
    }
    void bind(QSqlQuery& q, int& p, const AlarmLogRow& r, QStringList& log)
    {
        q.bindValue(p++, r.ID);
        q.bindValue(p++, r.AlarmDateTime);
        q.bindValue(p++, number(r.DataValue, AlarmLog, r.ID, "DataValue", log));
        q.bindValue(p++, number(r.LowLimit, AlarmLog, r.ID, "LowLimit", log));
        q.bindValue(p++, number(r.HighLimit, AlarmLog, r.ID, "HighLimit", log));
        q.bindValue(p++, r.AlarmMessage);
        q.bindValue(p++, r.AlarmFlag);
        q.bindValue(p++, r.AlarmPriority);
        q.bindValue(p++, r.PostToServer);
    }
    void bind(QSqlQuery& q, int& p, const EventLogRow& r, QStringList&)
    {
        q.bindValue(p++, r.EventName);
        q.bindValue(p++, r.DataDateTime);
        q.bindValue(p++, r.ID);
        q.bindValue(p++, r.DataValue);
        q.bindValue(p++, r.PostToServer);
    }

    // Inserts the rows of one table; false with the error on failure.
    template <class Row>
    bool insert(QSqlDatabase& db, int table, const std::vector<Row>& rows, QStringList& log, QSqlError& error)
    {
        for (size_t at = 0; at < rows.size();) {
            const int n = int(std::min<size_t>(RowsPerStatement, rows.size() - at));
            QSqlQuery* q = statement(db, table, n, error);
            if (!q) return false;
            int p = 0;
            for (int i = 0; i < n; ++i) bind(*q, p, rows[at + size_t(i)], log);
            if (!q->exec()) {
                error = q->lastError();
                return false;
            }
            const int affected = q->numRowsAffected();
            warnings(db, table, affected >= 0 && affected < n ? n - affected : 0, log);
            at += size_t(n);
            done[table] = at;
        }
        return true;
    }

    // Reads what the server said about the statement that ran. Rows it
    // refused for themselves (a second value of one variable at the same
    // instant) are dropped with one line, so they cannot block the rows
    // behind them; values it changed on the way in are still written and
    // told once per table and kind.
    void warnings(QSqlDatabase& db, int table, int refusedRows, QStringList& log)
    {
        QStringList refusedWhy;
        QSqlQuery w(db);
        if (w.exec(QStringLiteral("SHOW WARNINGS")))
            while (w.next()) {
                const int code = w.value(1).toInt();
                const QString text = w.value(2).toString();
                if (code == 1062) {
                    if (refusedWhy.size() < 3) refusedWhy << text;
                    continue;
                }
                const int change = changeOf(w.value(0).toString(), code, text);
                if (change < 0 || saidChange[table][change]) continue;
                saidChange[table][change] = true;
                log << QStringLiteral("History %1: %2 by the server (%3)")
                           .arg(QLatin1String(TableName[table]), QLatin1String(ChangeText[change]), text);
            }
        if (refusedRows > 0)
            log << QStringLiteral("History rows refused by the server: %1 of %2 (%3)")
                       .arg(refusedRows)
                       .arg(QLatin1String(TableName[table]), refusedWhy.join(QStringLiteral("; ")));
    }

    void readEngines(QSqlDatabase& db)
    {
        for (bool& t : transactional) t = true;
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT t.TABLE_NAME, e.TRANSACTIONS FROM information_schema.TABLES t "
                                   "JOIN information_schema.ENGINES e ON e.ENGINE = t.ENGINE "
                                   "WHERE t.TABLE_SCHEMA = DATABASE()")))
            return;
        while (q.next()) {
            const QString name = q.value(0).toString().toLower();
            for (int i = 0; i < 3; ++i)
                if (name == QLatin1String(TableName[i])) transactional[i] = q.value(1).toString() == QLatin1String("YES");
        }
    }

    // Opens the connection when it is not open; false with the outcome set.
    bool connect(const Batch& b, Outcome& o, bool& fresh)
    {
        fresh = false;
        if (configured && !sameSettings(used, b.settings)) close();
        if (configured && QSqlDatabase::database(connection, false).isOpen()) return true;
        const HistoryServerSettings s = HistoryTasks::bounded(b.settings);
        statements.clear();
        QString error;
        const HistoryConnection::Result r = HistoryConnection::openFrom(connection, s, &error);
        configured = true;
        used = b.settings;
        if (r != HistoryConnection::Result::Open) {
            o.kind = r == HistoryConnection::Result::NoDriver ? Outcome::NoDriver : Outcome::ConnectFailed;
            o.failure = error;
            close();
            return false;
        }
        fresh = true;
        QSqlDatabase opened = QSqlDatabase::database(connection, false);
        // A statement that waits for a lock (a backup holding FLUSH TABLES
        // WITH READ LOCK) is given up by the server before the client's read
        // time-out, so it is known not to have run and is sent again later;
        // a client that gives up first cannot tell.
        QSqlQuery(opened).exec(QStringLiteral("SET SESSION lock_wait_timeout = %1, innodb_lock_wait_timeout = %1")
                                   .arg(s.ConnectionTimeOut - 1));
        readEngines(opened);
        return true;
    }

    // One table's rows in a transaction of their own; false with the error.
    template <class Row>
    bool writeTable(int table, const std::vector<Row>& rows, QStringList& log, QSqlError& error)
    {
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        done[table] = 0;
        if (!db.transaction()) {
            error = db.lastError();
            return false;
        }
        if (insert(db, table, rows, log, error) && db.commit()) return true;
        if (!error.isValid()) error = db.lastError();
        if (!HistoryConnection::isConnectionError(error)) db.rollback();
        return false;
    }

    Outcome write(const Batch& b)
    {
        Outcome o;
        o.settings = b.settings;
        for (int t = 0; t < TableCount; ++t) o.start[t] = b.start[t];
        o.sent[TagLog] = !b.tag.empty();
        o.sent[AlarmLog] = !b.alarm.empty();
        o.sent[EventLog] = !b.event.empty();
        bool fresh = false;
        if (!connect(b, o, fresh)) return o;
        bool retried = false;
        for (int t = 0; t < TableCount; ++t) {
            if (!o.sent[t]) continue;
            for (;;) {
                QSqlError error;
                QStringList log;
                const bool ok = t == TagLog     ? writeTable(t, b.tag, log, error)
                                : t == AlarmLog ? writeTable(t, b.alarm, log, error)
                                                : writeTable(t, b.event, log, error);
                o.logLines << log;
                // rows that tables without transactions kept are written
                o.rows[t] = ok ? (t == TagLog ? b.tag.size() : t == AlarmLog ? b.alarm.size() : b.event.size())
                               : (transactional[t] ? 0 : done[t]);
                if (ok) break;
                if (!HistoryConnection::isConnectionError(error)) {
                    // this table waits; the others go on
                    o.failed[t] = true;
                    o.tableError[t] = HistoryConnection::safeText(error.text(), b.settings);
                    break;
                }
                // no half-finished transaction is carried over: the next
                // statement goes over a new connection
                close();
                // a connection that went stale while idle (the server
                // restarted, or closed it) is made anew at once
                if (!fresh && !retried && done[t] == 0) {
                    retried = true;
                    if (!connect(b, o, fresh)) return o;
                    continue;
                }
                o.kind = Outcome::Lost;
                o.failure = HistoryConnection::safeText(error.text(), b.settings);
                return o;
            }
        }
        return o;
    }
};

HistoryWriter::HistoryWriter(VariableRegistry& registry, const HistoryServerSettings& settings)
    : m_registry(registry), m_settings(settings)
{
    m_thread = std::thread([this] { run(); });
}

HistoryWriter::~HistoryWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
    if (m_finished) apply(*m_finished);
    const auto dropped = [](quint64 n, const char* table) {
        if (n) FileLog::write(QStringLiteral("History queue full: %1 oldest rows dropped (%2)").arg(n).arg(QLatin1String(table)));
    };
    dropped(m_droppedTag + m_registry.LogQueue.takeDroppedCount(), "taglog");
    dropped(m_droppedAlarm + m_registry.AlarmQueue.takeDroppedCount(), "alarmlog");
    dropped(m_droppedEvent + m_registry.EventQueue.takeDroppedCount(), "tagevent");
}

void HistoryWriter::run()
{
    Worker worker;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_pending; });
        if (!m_pending) break;
        std::unique_ptr<Batch> batch = std::move(m_pending);
        lock.unlock();
        auto outcome = std::make_unique<Outcome>(worker.write(*batch));
        batch.reset();
        lock.lock();
        m_finished = std::move(outcome);
        m_inFlight = false;
        m_done.notify_all();
        if (m_stop) break;
    }
    lock.unlock();
    worker.close();
}

bool HistoryWriter::busy() const
{
    std::lock_guard lock(m_mutex);
    return m_inFlight;
}

void HistoryWriter::Pause::start(qint64 now)
{
    pauseMs = pauseMs == 0 ? FirstPauseMs : std::min(pauseMs * 2, MaxPauseMs);
    retryAtMs = now + pauseMs;
}

bool HistoryWriter::pausing() const { return m_server.running(Clock::instance().monotonicMs()); }

bool HistoryWriter::tablePausing(int table) const
{
    return table >= 0 && table < TableCount && m_tables[table].running(Clock::instance().monotonicMs());
}

bool HistoryWriter::waitIdle(int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    return m_done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !m_inFlight; });
}

int HistoryWriter::pump()
{
    std::unique_ptr<Outcome> finished;
    bool idle;
    {
        std::lock_guard lock(m_mutex);
        finished = std::move(m_finished);
        idle = !m_inFlight;
    }
    int written = 0;
    if (finished) {
        for (size_t n : finished->rows) written += int(n);
        apply(*finished);
    }
    m_droppedTag += m_registry.LogQueue.takeDroppedCount();
    m_droppedAlarm += m_registry.AlarmQueue.takeDroppedCount();
    m_droppedEvent += m_registry.EventQueue.takeDroppedCount();
    if (idle) submit();
    return written;
}

void HistoryWriter::submit()
{
    const qint64 now = Clock::instance().monotonicMs();
    if (m_server.running(now)) return;
    VariableRegistry& r = m_registry;
    auto b = std::make_unique<Batch>();
    b->settings = m_settings;
    bool any = false;
    const auto take = [&](const auto& queue, auto& out, int table, size_t max) {
        b->start[table] = queue.frontPosition();
        if (queue.empty() || m_tables[table].running(now)) return;
        const size_t n = std::min(queue.size(), max);
        out.assign(queue.rows().begin(), queue.rows().begin() + std::ptrdiff_t(n));
        any = true;
    };
    take(r.LogQueue, b->tag, TagLog, MaxTagRows);
    take(r.AlarmQueue, b->alarm, AlarmLog, MaxAlarmRows);
    take(r.EventQueue, b->event, EventLog, MaxEventRows);
    if (!any) return;
    {
        std::lock_guard lock(m_mutex);
        m_pending = std::move(b);
        m_inFlight = true;
    }
    m_wake.notify_one();
}

void HistoryWriter::apply(Outcome& o)
{
    // remove what was written and is still queued (rows dropped at the
    // bound meanwhile have left the front already)
    const auto remove = [](auto& queue, quint64 start, size_t n) {
        const quint64 end = start + n;
        const quint64 front = queue.frontPosition();
        if (end > front) queue.removeFirst(size_t(end - front));
    };
    remove(m_registry.LogQueue, o.start[TagLog], o.rows[TagLog]);
    remove(m_registry.AlarmQueue, o.start[AlarmLog], o.rows[AlarmLog]);
    remove(m_registry.EventQueue, o.start[EventLog], o.rows[EventLog]);
    for (size_t n : o.rows) m_rowsWritten += n;
    for (const QString& line : o.logLines) FileLog::write(line);

    const qint64 now = Clock::instance().monotonicMs();
    const QString server = serverName(o.settings);
    if (o.kind != Outcome::Written) {
        // every table's rows stay queued; the next batch waits out a pause
        m_server.start(now);
        if (!m_server.failing) {
            FileLog::write(QStringLiteral("History server %1 %2: %3")
                               .arg(server, m_link == Link::Connected ? QStringLiteral("lost") : QStringLiteral("not reached"),
                                    o.failure));
            if (m_link == Link::Connected) m_link = Link::Lost;
        }
        m_server.failing = true;
        if (o.kind != Outcome::Lost && m_banner)
            m_banner(HistoryConnection::bannerText(o.kind == Outcome::NoDriver ? HistoryConnection::Result::NoDriver
                                                                               : HistoryConnection::Result::Refused,
                                                   o.settings));
        return;
    }
    if (m_link != Link::Connected)
        FileLog::write(QStringLiteral("History server %1 %2").arg(server, m_link == Link::Lost ? QStringLiteral("back")
                                                                                               : QStringLiteral("connected")));
    m_link = Link::Connected;
    m_server.end();
    for (int t = 0; t < TableCount; ++t) {
        if (!o.sent[t]) continue;
        Pause& p = m_tables[t];
        if (!o.failed[t]) {
            p.end();
            continue;
        }
        p.start(now);
        if (!p.failing)
            FileLog::write(QStringLiteral("History rows of %1 kept for a later try: %2")
                               .arg(QLatin1String(TableName[t]), o.tableError[t]));
        p.failing = true;
    }
    // what the bound dropped during the outage, once
    const auto dropped = [](quint64& n, const char* table) {
        if (!n) return;
        FileLog::write(QStringLiteral("History queue full: %1 oldest rows dropped (%2)").arg(n).arg(QLatin1String(table)));
        n = 0;
    };
    dropped(m_droppedTag, "taglog");
    dropped(m_droppedAlarm, "alarmlog");
    dropped(m_droppedEvent, "tagevent");
}

int HistoryWriter::flushNow(int timeoutMs)
{
    int written = 0;
    for (;;) {
        written += pump();
        bool inFlight, finished;
        {
            std::lock_guard lock(m_mutex);
            inFlight = m_inFlight;
            finished = m_finished != nullptr;
        }
        // A batch the worker finished before we looked is still to be
        // applied; only when nothing is in flight or waiting is it over (the
        // queues are empty or a pause runs).
        if (!inFlight && !finished) break;
        if (inFlight && !waitIdle(timeoutMs)) break;
    }
    return written;
}

} // namespace qr
