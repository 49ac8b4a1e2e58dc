#include "history/HistoryTasks.h"

#include "history/HistoryConnection.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSqlDatabase>
#include <algorithm>
#include <chrono>
#include <unistd.h>

namespace qr {

HistoryTasks::HistoryTasks()
{
    m_thread = std::thread([this] { run(); });
    m_watcher = std::thread([this] { watch(); });
}

HistoryTasks::~HistoryTasks()
{
    stop();
    m_thread.join();
    m_watcher.join();
}

void HistoryTasks::stop()
{
    m_ending = true;
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_over = true;
        m_jobs.clear();
    }
    m_wake.notify_all();
    m_done.notify_all();
    m_watchWake.notify_all();
}

namespace {
// the tasks whose worker this thread is
thread_local HistoryTasks* t_tasks = nullptr;
} // namespace

void HistoryTasks::rowArrived()
{
    if (t_tasks) t_tasks->m_rowAt.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
}

void HistoryTasks::post(QObject* context, Job job, int boundMs, int stallMs)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stop) return; // the end took no more
        m_jobs.push_back({context, std::move(job), boundMs, stallMs});
    }
    m_wake.notify_one();
}

// The job that runs, once over, waits on no server: what its thread waits
// on is cut, and again while it runs (a round trip begun meanwhile).
void HistoryTasks::watch()
{
    using namespace std::chrono_literals;
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_stop && !m_jobRunning) break;
        if (m_jobRunning && m_bounded && !m_over && std::chrono::steady_clock::now() >= m_deadline) {
            // a job whose rows arrive goes on until they pause too long
            const auto rowAt = m_rowAt.load(std::memory_order_relaxed);
            const auto stalled = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(rowAt)) + m_stall;
            if (m_stall.count() > 0 && rowAt != 0 && stalled > std::chrono::steady_clock::now()) m_deadline = stalled;
            else m_over = true;
        }
        if (m_jobRunning && m_over) {
            const int tid = m_workerTid;
            const std::uint64_t job = m_jobNumber;
            lock.unlock();
            {
                // the worker ends a job only under m_cutting: the job found
                // over is still the one that runs while its wait is cut,
                // never the next one, which has its own time
                std::lock_guard cutting(m_cutting);
                lock.lock();
                const bool same = m_jobRunning && m_jobNumber == job;
                lock.unlock();
                if (same) HistoryConnection::cutWaitOf(tid);
            }
            lock.lock();
            m_watchWake.wait_for(lock, 50ms);
            continue;
        }
        if (m_jobRunning && m_bounded) m_watchWake.wait_until(lock, m_deadline);
        else m_watchWake.wait(lock);
    }
}

bool HistoryTasks::busy() const
{
    std::lock_guard lock(m_mutex);
    return m_running > 0 || !m_jobs.empty();
}

bool HistoryTasks::waitIdle(int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    return m_done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_running == 0 && m_jobs.empty(); });
}

HistoryServerSettings HistoryTasks::bounded(HistoryServerSettings s)
{
    s.ConnectionTimeOut = std::clamp(s.ConnectionTimeOut > 0 ? s.ConnectionTimeOut : MaxConnectSeconds, 2, MaxConnectSeconds);
    return s;
}

HistoryServerSettings HistoryTasks::boundedRead(HistoryServerSettings s)
{
    s = bounded(std::move(s));
    s.ReadTimeOut = StallBoundMs / 1000;
    return s;
}

void HistoryTasks::run()
{
    m_workerTid = int(::gettid());
    t_tasks = this;
    // a job over fails each round trip it begins, an opening too
    HistoryConnection::endThreadWhen(&m_over);
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
        if (m_stop) break;
        Entry e = std::move(m_jobs.front());
        m_jobs.pop_front();
        ++m_running;
        m_jobRunning = true;
        ++m_jobNumber;
        m_over = false;
        m_bounded = e.boundMs > 0;
        m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(e.boundMs);
        m_stall = std::chrono::milliseconds(e.stallMs);
        m_rowAt = 0;
        m_watchWake.notify_all();
        lock.unlock();
        Result result = e.job();
        // the context is only looked at on the main thread
        if (result && QCoreApplication::instance())
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [context = e.context, result = std::move(result)] {
                    if (context) result();
                },
                Qt::QueuedConnection);
        const std::lock_guard cutting(m_cutting);
        lock.lock();
        --m_running;
        m_jobRunning = false;
        m_over = m_ending.load();
        m_watchWake.notify_all();
        m_done.notify_all();
    }
    lock.unlock();
    HistoryConnection::noteInUse(QSqlDatabase());
}

struct HistoryTasks::ThreadBound::State {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    std::atomic<bool> over{false};
};

HistoryTasks::ThreadBound::ThreadBound(int boundMs) : m_state(std::make_shared<State>())
{
    HistoryConnection::endThreadWhen(&m_state->over);
    const int tid = int(::gettid());
    m_watch = std::thread([state = m_state, tid, boundMs] {
        using namespace std::chrono_literals;
        std::unique_lock lock(state->mutex);
        if (state->changed.wait_for(lock, std::chrono::milliseconds(boundMs), [&] { return state->done; })) return;
        state->over = true;
        // cut under the lock, so that the thread, once its read is over,
        // never has a later connection cut; again while the read goes on
        // (a round trip begun meanwhile)
        while (!state->done) {
            HistoryConnection::cutWaitOf(tid);
            state->changed.wait_for(lock, 50ms, [&] { return state->done; });
        }
    });
}

bool HistoryTasks::ThreadBound::over() const { return m_state->over; }

HistoryTasks::ThreadBound::~ThreadBound()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->done = true;
    }
    m_state->changed.notify_all();
    m_watch.join();
    HistoryConnection::endThreadWhen(nullptr);
}

} // namespace qr
