#pragma once
// A worker thread for the history operations the main thread must not wait
// on (the probe, a variable's tagitem row, the last-alarm read). Jobs run
// there one at a time, in order, each with connections of its own; what a
// job returns runs afterwards on the thread of a context object (not at all
// when that object is gone by then). Every job makes at most one bounded
// connection attempt (see bounded()), and a job of several round trips
// looks at ending() between them, so the destructor, which waits for the
// job that runs and drops those not started, waits one round trip at most.
#include "common/HistoryServerSettings.h"

#include <QObject>
#include <QPointer>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace qr {

class HistoryTasks {
public:
    using Result = std::function<void()>;
    using Job = std::function<Result()>;

    HistoryTasks();
    ~HistoryTasks();
    HistoryTasks(const HistoryTasks&) = delete;
    HistoryTasks& operator=(const HistoryTasks&) = delete;

    // Runs job on the worker; the function it returns (may be empty) then
    // runs on the main thread, while context (an object of the main thread)
    // still exists.
    void post(QObject* context, Job job);
    // True while a job waits or runs.
    bool busy() const;
    // The program's end: jobs not started are dropped, none is taken any
    // more, and the job that runs stops before its next round trip (the
    // destructor then waits for it).
    void stop();
    // True once stop() or the destructor ran: a job stops before its next round trip.
    bool ending() const { return m_ending; }
    // Waits (at most timeoutMs) until no job waits or runs; false on time-out.
    bool waitIdle(int timeoutMs = 30000);

    // The settings with the connection time-out bounded for a worker's
    // attempt, whatever the settings allow.
    static HistoryServerSettings bounded(HistoryServerSettings s);
    static constexpr int MaxConnectSeconds = 5;

private:
    void run();

    struct Entry {
        QPointer<QObject> context;
        Job job;
    };
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<Entry> m_jobs;
    int m_running = 0;
    bool m_stop = false;
    std::atomic<bool> m_ending{false};
    std::thread m_thread;
};

} // namespace qr
