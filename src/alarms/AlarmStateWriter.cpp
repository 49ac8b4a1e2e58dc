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

const QString BothSql = QStringLiteral("UPDATE TagVariable SET IsAlarm = ?, AlarmPriority = ? WHERE ID = ?");
const QString IsAlarmSql = QStringLiteral("UPDATE TagVariable SET IsAlarm = ? WHERE ID = ?");
const QString PrioritySql = QStringLiteral("UPDATE TagVariable SET AlarmPriority = ? WHERE ID = ?");
const QString JournalWhat = QStringLiteral("alarm state");

struct Update {
    QString sql;
    QVariantList values;
};

// The statement storing one variable's state; none for a state of no column.
std::optional<Update> updateOf(int id, const AlarmStateWriter::State& s)
{
    if (s.isAlarm && s.priority) return Update{BothSql, {*s.isAlarm, *s.priority, id}};
    if (s.isAlarm) return Update{IsAlarmSql, {*s.isAlarm, id}};
    if (s.priority) return Update{PrioritySql, {*s.priority, id}};
    return std::nullopt;
}

// The state a journal entry stores, back from its statement's values.
std::optional<std::pair<int, AlarmStateWriter::State>> stateOf(const WriteJournal::Entry& e)
{
    const QVariantList& v = e.values;
    const auto number = [&v](int i, int& out) {
        bool ok = false;
        out = v.at(i).toInt(&ok);
        return ok;
    };
    int a = 0, b = 0, id = 0;
    if (e.sql == BothSql && v.size() == 3 && number(0, a) && number(1, b) && number(2, id)) return {{id, {a, b}}};
    if (e.sql == IsAlarmSql && v.size() == 2 && number(0, a) && number(1, id)) return {{id, {a, std::nullopt}}};
    if (e.sql == PrioritySql && v.size() == 2 && number(0, b) && number(1, id)) return {{id, {std::nullopt, b}}};
    return std::nullopt;
}

} // namespace

AlarmStateWriter::AlarmStateWriter(QString configPath, QString journal)
    : m_path(std::move(configPath)), m_connection(connectionName()), m_journal(std::move(journal))
{
    m_thread = std::thread([this] { run(); });
}

std::vector<WriteJournal::Kind> AlarmStateWriter::journalKinds()
{
    return {{BothSql, {}, JournalWhat}, {IsAlarmSql, {}, JournalWhat}, {PrioritySql, {}, JournalWhat}};
}

void AlarmStateWriter::readJournal()
{
    QStringList lines;
    const std::vector<WriteJournal::Entry> left =
        m_journal.open(lines, journalKinds(), JournalMaxStates, [this] { return m_ending.load(); });
    Batch last;
    QHash<int, std::uint64_t> lastSeq;
    int bad = 0;
    for (const WriteJournal::Entry& e : left) {
        const auto state = stateOf(e);
        if (!state) {
            ++bad;
            continue;
        }
        merge(last, {{state->first, state->second}});
        lastSeq[state->first] = e.seq;
    }
    const std::lock_guard<std::mutex> lock(m_mutex);
    for (const QString& line : std::as_const(lines)) log(QStringLiteral("Alarm states: ") + line);
    if (bad > 0) log(QStringLiteral("Alarm states: %1 entries of the journal not as written, left out").arg(bad));
    if (!last.isEmpty()) log(QStringLiteral("Alarm states of %1 variables of the last run to store").arg(last.size()));
    m_journalOpen = true;
    // what this run posted while the journal was read is newer than the
    // last run's states, and goes into the journal after them
    const Batch meanwhile = std::exchange(m_pending, std::move(last));
    m_pendingSeq = std::move(lastSeq);
    merge(m_pending, meanwhile);
    const bool kept = journal(meanwhile);
    // every post so far waits in the journal now: as good as stored
    if (kept && m_journal.active()) m_kept = m_posted;
    if (!m_whenStored.empty()) QMetaObject::invokeMethod(&m_mainSide, [this] { runStored(); }, Qt::QueuedConnection);
    m_written.notify_all();
}

bool AlarmStateWriter::journal(const Batch& batch)
{
    if (!m_journalOpen || !m_journal.active()) return false;
    bool all = true;
    for (auto it = batch.begin(); it != batch.end(); ++it) {
        // the entry holds all the variable's columns not stored yet: the
        // next start takes only the newest entry of a variable
        Batch whole{{it.key(), m_flying.value(it.key())}};
        merge(whole, {{it.key(), m_pending.value(it.key())}});
        const auto update = updateOf(it.key(), whole.value(it.key()));
        if (!update) continue;
        WriteJournal::Entry e{0, update->sql, update->values, JournalWhat, QString::number(it.key()), {}, 0};
        if (!m_journal.queued(e)) all = false;
        m_pendingSeq[it.key()] = e.seq;
    }
    if (m_journal.needsRewrite()) m_rewrite = true;
    return all;
}

void AlarmStateWriter::rewriteJournal(std::unique_lock<std::mutex>& lock)
{
    m_rewrite = false;
    // nothing is in flight here: all that waits is in m_pending
    std::vector<WriteJournal::Entry> waiting;
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it)
        if (const auto update = updateOf(it.key(), *it))
            waiting.push_back({m_pendingSeq.value(it.key()), update->sql, update->values, JournalWhat, QString::number(it.key()), {}, 0});
    QString error;
    const bool written = m_journal.rewrite(lock, waiting, &error);
    if (written && m_journal.needsRewrite()) m_rewrite = true;
    if (!written) log(QStringLiteral("Alarm states: the journal could not be written anew, it goes on growing: ") + error);
}

AlarmStateWriter::~AlarmStateWriter() { end(); }

void AlarmStateWriter::end()
{
    if (!m_thread.joinable()) return;
    m_ending = true;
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
        const bool kept = journal(batch);
        posted = ++m_posted;
        // in the journal, and all before it kept or stored: a kill from now
        // on leaves it for the next start to store before its scan reads
        if (kept && std::max(m_stored, m_kept) + 1 == posted) m_kept = posted;
    }
    m_wake.notify_all();
    return posted;
}

bool AlarmStateWriter::stored(std::uint64_t posted) const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return std::max(m_stored, m_kept) >= posted;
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
    // the journal's states are among those posted: a start's first read waits for them
    const auto written = [this] { return m_journalOpen && m_pending.isEmpty() && !m_inFlight; };
    return m_written.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [this, tries, &written] { return written() || (m_tries > tries && m_failing); })
           && written();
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
                                                [this](const auto& w) { return w.first > std::max(m_stored, m_kept); });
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
        for (auto it = batch.begin(); it != batch.end(); ++it)
            if (const auto update = updateOf(it.key(), *it)) execSql(d, update->sql, update->values);
        if (!d.commit()) throw databaseError(d.lastError().text());
    } catch (...) {
        d.rollback();
        throw;
    }
}

void AlarmStateWriter::run()
{
    readJournal();
    QSqlDatabase db;
    HeldFileRetry retry;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (const auto due = retry.due()) m_wake.wait_until(lock, *due, [this] { return m_stop || m_hurry || m_rewrite; });
        else m_wake.wait(lock, [this] { return m_stop || m_rewrite || !m_pending.isEmpty(); });
        if (m_rewrite) {
            // the journal grew far past what waits (a held file, states
            // changing pass after pass): it is written anew, and the pause
            // before the next try goes on
            rewriteJournal(lock);
            const auto due = retry.due();
            if (!m_stop && !m_hurry && (due ? HeldFileRetry::Clock::now() < *due : m_pending.isEmpty())) continue;
        }
        if (m_pending.isEmpty()) {
            if (m_stop) break;
            continue;
        }
        Batch batch;
        batch.swap(m_pending);
        m_inFlight = true;
        m_flying = batch;
        m_flyingSeq.swap(m_pendingSeq);
        m_hurry = false;
        const bool last = m_stop;
        const std::uint64_t upTo = m_posted;
        lock.unlock();

        // what waits is on disk before it is tried, so a power loss keeps it
        // too; the end's try does not wait for the disk (the quit takes no longer)
        if (!last) m_journal.sync();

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
        const QHash<int, std::uint64_t> triedSeq = std::exchange(m_flyingSeq, {});
        ++m_tries;
        if (error.isEmpty()) {
            m_journal.stored({triedSeq.cbegin(), triedSeq.cend()}, m_pending.isEmpty());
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
            // a variable's entry posted meanwhile holds the columns that failed too
            for (auto it = triedSeq.cbegin(); it != triedSeq.cend(); ++it)
                if (!m_pendingSeq.contains(it.key())) m_pendingSeq.insert(it.key(), it.value());
            if (retry.failed(last)) log(QStringLiteral("Alarm states not stored, tried again: ") + error);
            if (last) {
                if (m_journal.active()) {
                    // the next start stores them before its scan reads the states:
                    // as good as stored for what the end decides on them
                    log(QStringLiteral("Alarm states of %1 variables not stored at the end, kept for the next start: %2")
                            .arg(m_pending.size())
                            .arg(error));
                    m_stored = upTo;
                } else {
                    log(QStringLiteral("Alarm states of %1 variables not stored at the end: %2").arg(m_pending.size()).arg(error));
                }
                m_pending.clear();
                m_pendingSeq.clear();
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
