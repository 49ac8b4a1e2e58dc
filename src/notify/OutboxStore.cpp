/*
 * Runs the outbox's database statements on a thread of its own, one job at a time in the order
 * posted. post and close queue jobs under the mutex and wake the thread. run opens the file when a
 * job needs it and hands the job's continuation, or its failure, back to the context object
 * through a queued call. tryJob retries a job that met another program's lock, with pauses, until
 * lockWaitMs. end drops the queued jobs, may run one last job, joins the thread and returns the
 * failure of whatever ran after it began.
 */
#include "notify/OutboxStore.h"

#include "platform/ConfigDatabase.h"
#include "platform/LockTries.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <atomic>
#include <chrono>
#include <exception>
#include <utility>

namespace qr::notify {

namespace {

QString connectionName()
{
    // Each store gets its own connection name, since named connections are shared program-wide:
    // the first is "qr_outbox_1".
    static std::atomic<int> count{0};
    return QStringLiteral("qr_outbox_%1").arg(++count);
}

} // namespace

OutboxStore::OutboxStore(QObject* context)
    : m_context(context), m_connection(connectionName()), m_thread([this] { run(); })
{
}

// Passes no path, so any queued job is dropped and no last job runs.
OutboxStore::~OutboxStore() { end({}, {}); }

void OutboxStore::post(const QString& path, Work work, Failed failed)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Once end has begun, a post is dropped: neither its work nor its failed callback ever
        // runs.
        if (m_ending) return;
        m_jobs.push_back({path, std::move(work), std::move(failed)});
    }
    m_wake.notify_all();
}

void OutboxStore::close()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_ending) return;
        Job job;
        job.close = true;
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_all();
}

QString OutboxStore::end(const QString& path, std::function<void(const QSqlDatabase& db)> last)
{
    // A second end finds the thread joined and returns an empty string.
    if (!m_thread.joinable()) return {};
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_ending = true;
        m_stop = true;
        m_jobs.clear();
        // An empty path means nothing is left to write, and the thread simply stops.
        if (last && !path.isEmpty())
            m_jobs.push_back({path, [last = std::move(last)](const QSqlDatabase& db) {
                                  // Bounds how long the last job waits on a file another program
                                  // holds; its failure reaches only the value end returns.
                                  QSqlQuery(db).exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(EndWaitMs));
                                  last(db);
                                  return Then();
                              },
                              Failed()});
    }
    m_wake.notify_all();
    m_thread.join();
    return m_lastFailure;
}

void OutboxStore::run()
{
    QSqlDatabase db;
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
            // Queued jobs are still taken after m_stop is set; the loop leaves only when the queue
            // is empty.
            if (m_jobs.empty()) break;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        if (job.close) {
            closeConnection(db);
            continue;
        }
        Then then;
        const QString error = tryJob(db, job, &then);
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_ending) {
            // the end waits for the thread: what the jobs left is its to tell
            m_lastFailure = error;
            continue;
        }
        // Failure replaces the continuation, so the context hears exactly one answer per job.
        if (!error.isEmpty()) then = [failed = std::move(job.failed), error] { if (failed) failed(error); };
        // posted under the lock: once end() has set m_ending, nothing more
        // reaches the context, which may be on its way out
        if (then) QMetaObject::invokeMethod(m_context, std::move(then), Qt::QueuedConnection);
    }
    closeConnection(db);
}

QString OutboxStore::tryJob(QSqlDatabase& db, const Job& job, Then* then)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QString error;
        try {
            if (!db.isOpen() || m_openPath != job.path) {
                closeConnection(db);
                db = ConfigDatabase::open(m_connection, job.path, TryWaitMs);
                m_openPath = job.path;
            }
            const OwnWrite own;
            *then = job.work(db);
            return {};
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        // another program's lock: the file is let go of for a moment (so
        // that its readers get in) and the job tried again while its wait lasts
        if (m_ending || !ConfigDatabase::isLockError(error) || waited.elapsed() + PauseMs >= lockWaitMs) return error;
        // Returns early when end begins during the pause.
        if (m_wake.wait_for(lock, std::chrono::milliseconds(PauseMs), [this] { return m_ending; })) return error;
    }
}

void OutboxStore::closeConnection(QSqlDatabase& db)
{
    // Releases the handle first, so no copy of the connection is held when it is closed.
    db = QSqlDatabase();
    m_openPath.clear();
    ConfigDatabase::close(m_connection);
}

} // namespace qr::notify
