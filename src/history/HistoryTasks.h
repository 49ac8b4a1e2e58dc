#pragma once
// A worker thread for the history operations the main thread must not wait
// on (the probe, a variable's tagitem row, the last-alarm read, the
// windows' reads and writes). Jobs run there one at a time, in order, each
// with connections of its own; what a job returns runs afterwards on the
// thread of a context object (not at all when that object is gone by then).
// Every job makes at most one bounded connection attempt (see bounded()).
// Once the job that runs is over (stop(), or the bound it was posted with
// passed), the history connection its thread waits on is cut and every
// further round trip of it fails at once (a connection's opening included,
// HistoryConnection), so the destructor, which waits for that job and drops
// those not started, waits for no server; a job of several round trips also
// looks at over() between them and says so.
#include "common/HistoryServerSettings.h"

#include <QObject>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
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
    // still exists. boundMs > 0: the job (its connection's opening and every
    // statement) is over that long after it starts, unless it reads rows:
    // stallMs > 0 then lets it go on while no more than stallMs pass between
    // two rows (rowArrived), so a large read that progresses on a busy
    // machine is not cut, and a server that stops answering still is.
    void post(QObject* context, Job job, int boundMs = 0, int stallMs = 0);
    // A read of the history server (or a write that reads on its way):
    // posted with AttemptBoundMs and StallBoundMs, the bound every reader
    // has, so an answer that never ends (or a huge one) is cut when its time
    // is over and what it had taken in goes with it. A job that reads
    // large answers opens its connection with boundedRead().
    void postRead(QObject* context, Job job) { post(context, std::move(job), AttemptBoundMs, StallBoundMs); }
    // Called by a job for each row it takes in (on the worker; elsewhere it
    // does nothing).
    static void rowArrived();
    // True while a job waits or runs.
    bool busy() const;
    // The program's end: jobs not started are dropped, none is taken any
    // more, and the job that runs stops before its next round trip (the
    // destructor then waits for it).
    void stop();
    // True once stop() or the destructor ran: a job stops before its next round trip.
    bool ending() const { return m_ending; }
    // True once the job that runs is over: the program ends or its bound passed.
    bool over() const { return m_over; }
    // Waits (at most timeoutMs) until no job waits or runs; false on time-out.
    bool waitIdle(int timeoutMs = 30000);

    // The settings with the connection time-out bounded for a worker's
    // attempt, whatever the settings allow.
    static HistoryServerSettings bounded(HistoryServerSettings s);
    // The same for a job posted with AttemptBoundMs and StallBoundMs: those
    // cut a server that stops answering, so one answer may take as long as
    // the pause between rows (a statement over a large table on a busy
    // server), not only the connection time-out.
    static HistoryServerSettings boundedRead(HistoryServerSettings s);
    static constexpr int MaxConnectSeconds = 5;
    // One attempt of a window's read or write, from the opening of its
    // connection to its last statement, in one total time. Each answer is
    // bounded by the settings' time-out only by itself, and an attempt takes
    // many: about five to open, two for each statement with bound values (a
    // maintenance request on a server 1.5 s an answer takes some 20 s).
    static constexpr int AttemptBoundMs = 30000;
    // Once its rows arrive, the longest pause between two of them (and from
    // the last one to the end of the attempt: the statements that follow,
    // a few round trips).
    static constexpr int StallBoundMs = 15000;

    // A read that the calling thread makes itself (the strip charts' history
    // the panel's build waits for): while the object lives, the read is over
    // boundMs after it began, as a worker's job is: the history connection
    // the thread waits on (or reads an answer without end from) is cut and
    // every further round trip of it fails at once. Not for a worker's job,
    // which has its own bound.
    class ThreadBound {
    public:
        explicit ThreadBound(int boundMs);
        ~ThreadBound();
        ThreadBound(const ThreadBound&) = delete;
        ThreadBound& operator=(const ThreadBound&) = delete;
        // The read's time is over: what failed since failed for that.
        bool over() const;

    private:
        struct State;
        std::shared_ptr<State> m_state;
        std::thread m_watch;
    };
    // The bound of such a read: the one connection attempt and the one
    // answer it waits for (each bounded by MaxConnectSeconds), and no more,
    // whatever the answer's size or speed.
    static constexpr int ThreadReadBoundMs = 2 * MaxConnectSeconds * 1000;

private:
    void run();
    void watch();

    struct Entry {
        QPointer<QObject> context;
        Job job;
        int boundMs = 0;
        int stallMs = 0;
    };
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<Entry> m_jobs;
    int m_running = 0;
    bool m_stop = false;
    std::atomic<bool> m_ending{false};
    std::atomic<bool> m_over{false};   // the job that runs is over
    std::atomic<int> m_workerTid{0};
    bool m_jobRunning = false;         // under m_mutex, with its bound:
    std::chrono::steady_clock::time_point m_deadline{};
    bool m_bounded = false;
    std::chrono::milliseconds m_stall{0};
    // steady-clock time of the running job's last row, 0 before its first
    std::atomic<std::chrono::steady_clock::rep> m_rowAt{0};
    std::uint64_t m_jobNumber = 0;
    std::mutex m_cutting;              // held while a wait is cut; taken before m_mutex
    std::condition_variable m_watchWake;
    std::thread m_thread;
    std::thread m_watcher;
};

} // namespace qr
