#include "alarms/AlarmStateWriter.h"

#include "common/AppException.h"
#include "platform/ConfigDatabase.h"
#include "platform/HeldFileRetry.h"
#include "platform/LockTries.h"
#include "platform/SqlExec.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <utility>

namespace qr {

namespace {

// A statement of the writer does not wait for another program's lock (see
// HeldFileRetry): the batch is tried again.
constexpr int BusyTimeoutMs = 0;
// The end's batch waits this long: the program is going, nothing of it reads
// the file any more.
constexpr int EndWaitMs = 250;

QString connectionName()
{
    static std::atomic<int> count{0};
    return QStringLiteral("qr_alarm_states_%1").arg(++count);
}

} // namespace

AlarmStateWriter::AlarmStateWriter(QString configPath)
    : m_path(std::move(configPath)), m_connection(connectionName()), m_thread([this] { run(); })
{
}

AlarmStateWriter::~AlarmStateWriter() { end(); }

void AlarmStateWriter::end()
{
    if (!m_thread.joinable()) return;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
    // the lines of the end, which no longer reach the main thread's queue
    m_log.flush();
}

std::uint64_t AlarmStateWriter::post(const Batch& batch)
{
    std::uint64_t posted = 0;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // nothing stores it after the end
        if (batch.isEmpty() || m_stop) return m_posted;
        merge(m_pending, batch);
        posted = ++m_posted;
    }
    m_wake.notify_all();
    return posted;
}

bool AlarmStateWriter::stored(std::uint64_t posted) const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_stored >= posted;
}

bool AlarmStateWriter::waitWritten(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // a reader waits: the writer's pause after an outage is cut short, so a
    // file free again is written at once, not at the end of the pause
    // (a try already under way is that try: a second one right after a
    // failed one would keep the file's new readers out again at once)
    if (!m_inFlight) m_hurry = true;
    m_wake.notify_all();
    // a try that fails meanwhile says the file is still held: no use waiting on
    const std::uint64_t tries = m_tries;
    return m_written.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [this, tries] { return (m_pending.isEmpty() && !m_inFlight) || (m_tries > tries && m_failing); })
           && m_pending.isEmpty() && !m_inFlight;
}

bool AlarmStateWriter::storing() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return (m_inFlight || !m_pending.isEmpty()) && !m_failing;
}

AlarmStateWriter::Batch AlarmStateWriter::waiting() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    Batch all = m_flying;
    merge(all, m_pending);
    return all;
}

void AlarmStateWriter::whenStored(std::uint64_t posted, std::function<void()> then)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_whenStored.emplace_back(posted, std::move(then));
    }
    QMetaObject::invokeMethod(&m_mainSide, [this] { runStored(); }, Qt::QueuedConnection);
}

void AlarmStateWriter::runStored()
{
    std::vector<std::function<void()>> due;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto kept = std::stable_partition(m_whenStored.begin(), m_whenStored.end(),
                                                [this](const auto& w) { return w.first > m_stored; });
        for (auto it = kept; it != m_whenStored.end(); ++it) due.push_back(std::move(it->second));
        m_whenStored.erase(kept, m_whenStored.end());
    }
    for (const auto& then : due) then();
}

std::uint64_t AlarmStateWriter::commits() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_commits;
}

void AlarmStateWriter::merge(Batch& older, const Batch& newer)
{
    for (auto it = newer.begin(); it != newer.end(); ++it) {
        State& s = older[it.key()];
        if (it->isAlarm) s.isAlarm = it->isAlarm;
        if (it->priority) s.priority = it->priority;
    }
}

void AlarmStateWriter::store(const QSqlDatabase& db, const Batch& batch)
{
    if (batch.isEmpty()) return;
    QSqlDatabase d = db;
    const OwnWrite own;
    if (!d.transaction()) throw databaseError(d.lastError().text());
    try {
        for (auto it = batch.begin(); it != batch.end(); ++it) {
            const State& s = *it;
            if (s.isAlarm && s.priority)
                execSql(d, QStringLiteral("UPDATE TagVariable SET IsAlarm = ?, AlarmPriority = ? WHERE ID = ?"),
                        {*s.isAlarm, *s.priority, it.key()});
            else if (s.isAlarm)
                execSql(d, QStringLiteral("UPDATE TagVariable SET IsAlarm = ? WHERE ID = ?"), {*s.isAlarm, it.key()});
            else if (s.priority)
                execSql(d, QStringLiteral("UPDATE TagVariable SET AlarmPriority = ? WHERE ID = ?"), {*s.priority, it.key()});
        }
        if (!d.commit()) throw databaseError(d.lastError().text());
    } catch (...) {
        d.rollback();
        throw;
    }
}

void AlarmStateWriter::run()
{
    QSqlDatabase db;
    HeldFileRetry retry;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (const auto due = retry.due()) m_wake.wait_until(lock, *due, [this] { return m_stop || m_hurry; });
        else m_wake.wait(lock, [this] { return m_stop || !m_pending.isEmpty(); });
        if (m_pending.isEmpty()) {
            if (m_stop) break;
            continue;
        }
        Batch batch;
        batch.swap(m_pending);
        m_inFlight = true;
        m_flying = batch;
        m_hurry = false;
        const bool last = m_stop;
        const std::uint64_t upTo = m_posted;
        lock.unlock();

        QString error;
        try {
            if (!db.isOpen()) db = ConfigDatabase::open(m_connection, m_path, BusyTimeoutMs);
            if (last) QSqlQuery(db).exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(EndWaitMs));
            store(db, batch);
        } catch (const AppException& e) {
            error = e.message();
        }

        lock.lock();
        m_inFlight = false;
        m_flying.clear();
        ++m_tries;
        if (error.isEmpty()) {
            ++m_commits;
            m_stored = upTo;
            if (!m_whenStored.empty()) QMetaObject::invokeMethod(&m_mainSide, [this] { runStored(); }, Qt::QueuedConnection);
            if (retry.stored()) log(QStringLiteral("Alarm states are stored again"));
        } else {
            // what came meanwhile is newer than the batch that failed
            Batch newer;
            newer.swap(m_pending);
            m_pending = std::move(batch);
            merge(m_pending, newer);
            if (retry.failed(last)) log(QStringLiteral("Alarm states not stored, tried again: ") + error);
            if (last) {
                log(QStringLiteral("Alarm states of %1 variables not stored at the end: %2").arg(m_pending.size()).arg(error));
                m_pending.clear();
            }
        }
        m_failing = retry.outage();
        m_written.notify_all();
        if (m_stop && m_pending.isEmpty()) break;
    }
    lock.unlock();
    db = QSqlDatabase();
    ConfigDatabase::close(m_connection);
    m_written.notify_all();
}

} // namespace qr
