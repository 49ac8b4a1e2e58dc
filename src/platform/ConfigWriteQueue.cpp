#include "platform/ConfigWriteQueue.h"

#include "common/AppException.h"
#include "platform/ConfigDatabase.h"
#include "platform/HeldFileRetry.h"
#include "platform/LockTries.h"
#include "platform/SqlExec.h"

#include <QMap>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <utility>

namespace qr {

namespace {

QString connectionName()
{
    static std::atomic<int> count{0};
    return QStringLiteral("qr_config_writes_%1").arg(++count);
}

} // namespace

ConfigWriteQueue::ConfigWriteQueue(QString path, QString subject, int cap, QString journal, const std::vector<WriteJournal::Kind>& kinds)
    : m_path(std::move(path)), m_subject(std::move(subject)), m_cap(std::max(1, cap)), m_connection(connectionName()),
      m_journal(std::move(journal)), m_kinds(kinds)
{
    m_thread = std::thread([this] { run(); });
}

void ConfigWriteQueue::readJournal()
{
    QStringList lines;
    std::vector<WriteJournal::Entry> left = m_journal.open(lines, m_kinds, std::size_t(m_cap), [this] { return m_ending.load(); });
    std::deque<Statement> last;
    for (WriteJournal::Entry& e : left)
        last.push_back({std::move(e.sql), std::move(e.values), std::move(e.what), std::move(e.key), std::move(e.check), e.seq, e.storedAs});
    const std::lock_guard<std::mutex> lock(m_mutex);
    for (const QString& line : std::as_const(lines)) log(m_subject + QStringLiteral(": ") + line);
    if (!last.empty()) log(QStringLiteral("%1 of the last run to store: %2").arg(m_subject, summary(last)));
    m_journalOpen = true;
    // what an earlier run left waiting goes first, before anything of this
    // run; what this run posted while the journal was read follows in the
    // journal too, a keyed one replacing the last run's of its key
    std::deque<Statement> meanwhile = std::exchange(m_pending, std::move(last));
    for (Statement& s : meanwhile) {
        if (m_journal.active()) {
            WriteJournal::Entry e{0, s.sql, s.values, s.what, s.key, s.check, 0};
            m_journal.queued(e);
            s.seq = e.seq;
        }
        if (!s.key.isEmpty())
            m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(), [&s](const Statement& w) { return w.key == s.key; }),
                            m_pending.end());
        m_pending.push_back(std::move(s));
    }
    if (m_journal.needsRewrite()) m_rewrite = true;
    m_written.notify_all();
}

ConfigWriteQueue::~ConfigWriteQueue() { end(); }

void ConfigWriteQueue::end()
{
    m_ending = true;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_ended) return;
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = true;
    }
    // the end's lines, which no longer reach the main thread's queue
    m_log.flush();
}

void ConfigWriteQueue::post(Statement s)
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_ended) return;
        if (s.key.isEmpty() && m_pending.size() + m_inFlightCount >= std::size_t(m_cap)) {
            ++m_dropped;
            return;
        }
        s.storedAs = 0;
        if (m_journalOpen && m_journal.active()) {
            WriteJournal::Entry e{0, s.sql, s.values, s.what, s.key, s.check, 0};
            m_journal.queued(e);
            s.seq = e.seq;
            if (m_journal.needsRewrite()) m_rewrite = true;
        }
        if (!s.key.isEmpty()) {
            const auto same = std::find_if(m_pending.begin(), m_pending.end(), [&s](const Statement& w) { return w.key == s.key; });
            if (same != m_pending.end()) {
                // it goes behind what was posted since: a row another
                // statement changed in between (a rearm after a throttle)
                // ends at this newest state, not at the one in between
                m_pending.erase(same);
                m_pending.push_back(std::move(s));
                // nothing new to try: the one it replaced is waiting already
                if (!m_rewrite) return;
                lock.unlock();
                m_wake.notify_all();
                return;
            }
            if (m_pending.size() + m_inFlightCount >= std::size_t(m_cap)) {
                ++m_dropped;
                if (m_journalOpen) m_journal.stored({s.seq}, false);
                return;
            }
        }
        m_pending.push_back(std::move(s));
    }
    m_wake.notify_all();
}

bool ConfigWriteQueue::waitWritten(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // the last run's statements waiting in the journal are among those posted
    return m_written.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [this] { return m_journalOpen && m_pending.empty() && !m_inFlight; });
}

QString ConfigWriteQueue::summary(const std::deque<Statement>& statements)
{
    QMap<QString, int> counts;
    for (const Statement& s : statements) ++counts[s.what];
    QStringList parts;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) parts << QStringLiteral("%1 x %2").arg(it.value()).arg(it.key());
    return parts.join(QStringLiteral(", "));
}

// All of the batch in one transaction. A lock of another program leaves the
// batch whole and is returned; any other failure is a statement's own: each
// is then tried by itself, and one that cannot be stored is logged and
// dropped, so it does not keep the others waiting for ever.
QString ConfigWriteQueue::store(std::deque<Statement>& batch, int busyMs)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    try {
        if (!db.isOpen()) db = ConfigDatabase::open(m_connection, m_path, BusyTimeoutMs);
        execSql(db, QStringLiteral("PRAGMA busy_timeout = %1").arg(busyMs));
        storeTogether(db, batch.begin(), batch.end());
        batch.clear();
        return {};
    } catch (const std::exception& e) {
        const QString error = QString::fromUtf8(e.what());
        // a lock only: a statement's own failure is no outage, whoever has the file at the moment
        if (!db.isOpen() || ConfigDatabase::isLockError(error)) return error;
    }
    while (!batch.empty()) {
        try {
            // a transaction of its own: the row it adds has its id noted
            // before the commit as in a batch, or an end before the mark
            // would add it again at the next start
            storeTogether(db, batch.begin(), batch.begin() + 1);
        } catch (const std::exception& e) {
            const QString error = QString::fromUtf8(e.what());
            if (ConfigDatabase::isLockError(error)) return error;
            const std::lock_guard<std::mutex> lock(m_mutex);
            log(QStringLiteral("%1: %2 not stored: %3").arg(m_subject, batch.front().what, error));
        }
        batch.pop_front();
    }
    return {};
}

void ConfigWriteQueue::storeTogether(QSqlDatabase& db, std::deque<Statement>::iterator from, std::deque<Statement>::iterator to)
{
    const OwnWrite own;
    if (!db.transaction()) throw databaseError(db.lastError().text());
    std::vector<std::pair<std::uint64_t, qint64>> added;
    bool noted = false;
    try {
        for (auto it = from; it != to; ++it) {
            Statement& s = *it;
            if (s.storedAs > 0) {
                if (storedBefore(db, s)) continue;
                s.storedAs = 0; // not this statement's row: its id may go to another's
            }
            QSqlQuery q = execSql(db, s.sql, s.values);
            if (!s.check.isEmpty()) added.emplace_back(s.seq, q.lastInsertId().toLongLong());
        }
        // the rows' ids on disk before they are: an end after the commit
        // and before the batch is marked stored does not add them twice
        if (!added.empty()) {
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_journal.storedAs(added);
                noted = true;
            }
            // outside the lock: a slow disk's sync does not hold a post on the main thread
            m_journal.sync();
        }
        if (!db.commit()) throw databaseError(db.lastError().text());
    } catch (...) {
        db.rollback();
        // the ids noted are free again and may go to another's row: a
        // start reading the journal back must not take that row, or its
        // id once handed out, for one of these
        if (noted) {
            for (auto& [seq, id] : added) id = 0;
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_journal.storedAs(added);
        }
        throw;
    }
}

void ConfigWriteQueue::rewriteJournal(std::unique_lock<std::mutex>& lock)
{
    m_rewrite = false;
    // nothing is in flight here: all that waits is in m_pending
    std::vector<WriteJournal::Entry> waiting;
    waiting.reserve(m_pending.size());
    for (const Statement& s : m_pending) waiting.push_back({s.seq, s.sql, s.values, s.what, s.key, s.check, s.storedAs});
    QString error;
    const bool written = m_journal.rewrite(lock, waiting, &error);
    // posts during the rewrite went to its end; a flood that ended meanwhile
    // posts nothing more to ask for the next one
    if (written && m_journal.needsRewrite()) m_rewrite = true;
    if (!written) log(m_subject + QStringLiteral(": the journal could not be written anew, it goes on growing: ") + error);
}

bool ConfigWriteQueue::storedBefore(const QSqlDatabase& db, const Statement& s) const
{
    if (s.check.isEmpty()) return false;
    QVariantList values{s.storedAs};
    values += s.values;
    return execSql(db, s.check, values).next();
}

void ConfigWriteQueue::run()
{
    readJournal();
    HeldFileRetry retry;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (const auto due = retry.due()) {
            // quick tries keep their pause at the end too; an outage's pause
            // is cut short by the end
            const bool stopping = m_stop;
            const bool quick = !retry.outage();
            m_wake.wait_until(lock, *due, [this, stopping, quick] { return (quick ? m_stop != stopping : m_stop) || m_rewrite; });
        } else {
            m_wake.wait(lock, [this] { return m_stop || m_rewrite || !m_pending.empty(); });
        }
        if (m_rewrite) {
            // the journal grew far past what waits: it is written anew, and
            // the pause before the next try goes on
            rewriteJournal(lock);
            const auto due = retry.due();
            if (!m_stop && (due ? HeldFileRetry::Clock::now() < *due : m_pending.empty())) continue;
        }
        if (m_pending.empty()) {
            if (m_stop) break;
            continue;
        }
        std::deque<Statement> batch;
        batch.swap(m_pending);
        m_inFlight = true;
        m_inFlightCount = batch.size();
        const bool last = m_stop;
        // What a journal keeps is stored by the next start: the end does not
        // wait out another program's lock for it, it makes the quick tries
        // of any batch (one, when an outage is known already). Without a
        // journal the end's one try waits, or what waits is lost.
        const bool waitAtTheEnd = last && !m_journal.active();
        std::vector<std::uint64_t> tried;
        for (const Statement& s : batch) tried.push_back(s.seq);
        lock.unlock();

        // what waits is on disk before it is tried, so a power loss keeps it too
        m_journal.sync();
        const QString error = store(batch, waitAtTheEnd ? LastTryBusyMs : BusyTimeoutMs);

        lock.lock();
        if (m_journal.active()) {
            std::vector<std::uint64_t> stored;
            for (const std::uint64_t seq : tried)
                if (std::none_of(batch.begin(), batch.end(), [seq](const Statement& s) { return s.seq == seq; })) stored.push_back(seq);
            m_journal.stored(stored, batch.empty() && m_pending.empty());
        }
        m_inFlight = false;
        m_inFlightCount = 0;
        // what is left of the batch goes before what came meanwhile
        while (!batch.empty()) {
            m_pending.push_front(std::move(batch.back()));
            batch.pop_back();
        }
        const auto dropped = [this] {
            if (m_dropped == 0) return;
            log(QStringLiteral("%1: %2 dropped while the file was held (at most %3 wait)").arg(m_subject).arg(m_dropped).arg(m_cap));
            m_dropped = 0;
        };
        if (error.isEmpty()) {
            if (retry.stored()) log(m_subject + QStringLiteral(" are stored again"));
            dropped();
        } else {
            if (retry.failed(waitAtTheEnd)) log(m_subject + QStringLiteral(" not stored, tried again: ") + error);
            // the end's quick tries go on until they make an outage
            if (last && retry.outage()) {
                dropped();
                log(QStringLiteral("%1 not stored at the end (%2)%3: %4")
                        .arg(m_subject, summary(m_pending),
                             m_journal.active() ? QStringLiteral(", kept for the next start") : QString(), error));
                m_pending.clear();
            }
        }
        m_written.notify_all();
        if (m_stop && m_pending.empty()) break;
    }
    lock.unlock();
    ConfigDatabase::close(m_connection);
    m_written.notify_all();
}

} // namespace qr
