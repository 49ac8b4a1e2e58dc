#include "history/HistoryWriter.h"

#include "history/HistoryConnection.h"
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

struct HistoryWriter::Batch {
    HistoryServerSettings settings;
    std::vector<TagLogRow> tag;
    std::vector<AlarmLogRow> alarm;
    std::vector<EventLogRow> event;
    quint64 tagStart = 0, alarmStart = 0, eventStart = 0;
};

struct HistoryWriter::Outcome {
    enum Kind { Written, NoDriver, ConnectFailed, Failed };
    Kind kind = Written;
    size_t tagRows = 0, alarmRows = 0, eventRows = 0;
    quint64 tagStart = 0, alarmStart = 0, eventStart = 0;
    HistoryServerSettings settings;
    bool lost = false;     // the connection was lost
    QString failure;       // one line for a failed batch
    QStringList logLines;  // lines of a written batch (refused rows, values written as 0)
};

namespace {

std::atomic<int> g_writerCount{0};

enum Table { TagLog, AlarmLog, EventLog };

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

} // namespace

// Lives on the worker thread: its connection, its prepared statements and
// what it has already said once.
struct HistoryWriter::Worker {
    QString connection = QStringLiteral("MyLogFlush%1").arg(++g_writerCount);
    HistoryServerSettings used;
    bool configured = false;
    std::map<std::pair<int, int>, QSqlQuery> statements; // (table, rows)
    bool warnedNonNumeric[3] = {false, false, false};
    // Whether a rollback undoes a table's rows. Aria and MyISAM keep every
    // statement that ran, whatever happens to the transaction: such rows
    // count as written even when the batch fails later. Unknown: yes, so a
    // row is never taken for written when it might not be.
    bool transactional[3] = {true, true, true};
    size_t done[3] = {0, 0, 0};

    ~Worker() { close(); }

    void close()
    {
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
            if (affected >= 0 && affected < n) refused(db, table, n - affected, log);
            at += size_t(n);
            done[table] = at;
        }
        return true;
    }

    // Rows the server refused for themselves (a second value of one variable
    // at the same instant) are dropped with one line, so they cannot block
    // the rows behind them.
    void refused(QSqlDatabase& db, int table, int count, QStringList& log)
    {
        QStringList why;
        QSqlQuery w(db);
        if (w.exec(QStringLiteral("SHOW WARNINGS LIMIT 3")))
            while (w.next()) why << w.value(2).toString();
        log << QStringLiteral("History rows refused by the server: %1 of %2 (%3)")
                   .arg(count)
                   .arg(QLatin1String(TableName[table]), why.join(QStringLiteral("; ")));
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
        HistoryServerSettings s = b.settings;
        s.ConnectionTimeOut = std::clamp(s.ConnectionTimeOut, 2, MaxConnectSeconds);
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

    Outcome write(const Batch& b)
    {
        Outcome o;
        o.settings = b.settings;
        o.tagStart = b.tagStart;
        o.alarmStart = b.alarmStart;
        o.eventStart = b.eventStart;
        for (int attempt = 0;; ++attempt) {
            bool fresh = false;
            if (!connect(b, o, fresh)) return o;
            QSqlDatabase db = QSqlDatabase::database(connection, false);
            for (size_t& d : done) d = 0;
            QSqlError error;
            QStringList log;
            const bool ok = db.transaction() && insert(db, TagLog, b.tag, log, error)
                            && insert(db, AlarmLog, b.alarm, log, error) && insert(db, EventLog, b.event, log, error)
                            && db.commit();
            if (ok) {
                o.tagRows = b.tag.size();
                o.alarmRows = b.alarm.size();
                o.eventRows = b.event.size();
                o.logLines = log;
                return o;
            }
            if (!error.isValid()) error = db.lastError();
            db.rollback();
            // no half-finished transaction is carried over: the next batch
            // makes a new connection
            close();
            const bool lost = HistoryConnection::isConnectionError(error);
            const bool nothingRan = done[TagLog] == 0 && done[AlarmLog] == 0 && done[EventLog] == 0;
            // a connection that went stale while idle (the server restarted,
            // or closed it) is made anew at once
            if (lost && !fresh && nothingRan && attempt == 0) continue;
            o.kind = Outcome::Failed;
            o.lost = lost;
            o.failure = HistoryConnection::safeText(error.text(), b.settings);
            // rows that tables without transactions kept are written
            o.tagRows = transactional[TagLog] ? 0 : done[TagLog];
            o.alarmRows = transactional[AlarmLog] ? 0 : done[AlarmLog];
            o.eventRows = transactional[EventLog] ? 0 : done[EventLog];
            o.logLines = log;
            return o;
        }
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

bool HistoryWriter::pausing() const { return Clock::instance().monotonicMs() < m_retryAtMs; }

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
        written = int(finished->tagRows + finished->alarmRows + finished->eventRows);
        apply(*finished);
    }
    m_droppedTag += m_registry.LogQueue.takeDroppedCount();
    m_droppedAlarm += m_registry.AlarmQueue.takeDroppedCount();
    m_droppedEvent += m_registry.EventQueue.takeDroppedCount();
    if (idle && !pausing()) submit();
    return written;
}

void HistoryWriter::submit()
{
    VariableRegistry& r = m_registry;
    if (r.LogQueue.empty() && r.AlarmQueue.empty() && r.EventQueue.empty()) return;
    auto b = std::make_unique<Batch>();
    b->settings = m_settings;
    const auto take = [](const auto& queue, auto& out, quint64& start, size_t max) {
        start = queue.frontPosition();
        const size_t n = std::min(queue.size(), max);
        out.assign(queue.rows().begin(), queue.rows().begin() + std::ptrdiff_t(n));
    };
    take(r.LogQueue, b->tag, b->tagStart, MaxTagRows);
    take(r.AlarmQueue, b->alarm, b->alarmStart, MaxAlarmRows);
    take(r.EventQueue, b->event, b->eventStart, MaxEventRows);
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
    remove(m_registry.LogQueue, o.tagStart, o.tagRows);
    remove(m_registry.AlarmQueue, o.alarmStart, o.alarmRows);
    remove(m_registry.EventQueue, o.eventStart, o.eventRows);
    m_rowsWritten += o.tagRows + o.alarmRows + o.eventRows;
    for (const QString& line : o.logLines) FileLog::write(line);

    if (o.kind != Outcome::Written) {
        // the whole batch stays queued; the next one waits out a pause
        const qint64 now = Clock::instance().monotonicMs();
        m_pauseMs = m_pauseMs == 0 ? FirstPauseMs : std::min(m_pauseMs * 2, MaxPauseMs);
        m_retryAtMs = now + m_pauseMs;
        if (o.kind == Outcome::Failed) {
            if (!m_failing)
                FileLog::write((o.lost ? QStringLiteral("History server connection lost; rows kept for a later try: ")
                                       : QStringLiteral("History rows kept for a later try: "))
                               + o.failure);
        } else {
            const QString line = HistoryConnection::bannerText(
                o.kind == Outcome::NoDriver ? HistoryConnection::Result::NoDriver : HistoryConnection::Result::Refused,
                o.settings);
            if (m_banner) m_banner(line);
            else if (!m_failing) FileLog::write(line);
        }
        m_failing = true;
        return;
    }
    m_failing = false;
    m_pauseMs = 0;
    m_retryAtMs = 0;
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
        if (!busy()) break; // nothing sent: the queues are empty or a pause runs
        if (!waitIdle(timeoutMs)) break;
    }
    return written;
}

} // namespace qr
