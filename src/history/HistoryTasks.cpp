#include "history/HistoryTasks.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <chrono>

namespace qr {

HistoryTasks::HistoryTasks()
{
    m_thread = std::thread([this] { run(); });
}

HistoryTasks::~HistoryTasks()
{
    stop();
    m_thread.join();
}

void HistoryTasks::stop()
{
    m_ending = true;
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_jobs.clear();
    }
    m_wake.notify_all();
    m_done.notify_all();
}

void HistoryTasks::post(QObject* context, Job job)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stop) return; // the end took no more
        m_jobs.push_back({context, std::move(job)});
    }
    m_wake.notify_one();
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

void HistoryTasks::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
        if (m_stop) break;
        Entry e = std::move(m_jobs.front());
        m_jobs.pop_front();
        ++m_running;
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
        lock.lock();
        --m_running;
        m_done.notify_all();
    }
}

} // namespace qr
