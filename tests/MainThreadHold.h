#pragma once
// How long a call held the calling thread (the main thread, in the tests of
// windows): its wall time less the time the thread waited for a CPU, from
// the kernel's own count (/proc/thread-self/schedstat). What is left is the
// thread's own work plus what it waited on (a socket, a lock): on a loaded
// machine the wall time grows with the run queue, this does not, and a wait
// on a slow server still counts whole.
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <functional>

namespace qr::test {

// The hold a window's action may cost the main thread against a history
// server whose every answer comes a second or more late: a wait on one
// answer passes it, a loaded machine's stretched work does not.
inline constexpr double HeldBoundMs = 800;

// Nanoseconds the calling thread has waited on a run queue so far.
inline qint64 runQueueWaitNs()
{
    QFile f(QStringLiteral("/proc/thread-self/schedstat"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = f.readAll().trimmed().split(' ');
    return fields.value(1).toLongLong();
}

// The calling thread's own CPU time so far, in ms: what a stretch of the
// main thread costs, whatever else the machine runs.
inline double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

// Milliseconds `call` held the calling thread.
inline double heldMs(const std::function<void()>& call)
{
    const qint64 waitedBefore = runQueueWaitNs();
    QElapsedTimer wall;
    wall.start();
    call();
    const qint64 wallNs = wall.nsecsElapsed();
    return double(wallNs - (runQueueWaitNs() - waitedBefore)) / 1e6;
}

// A timer ticking on the calling thread (the main thread) every few
// milliseconds while it lives: the longest gap between two of its ticks, and
// the longest hold, that gap less the time the thread waited on the run
// queue within it (the kernel's own count). A loaded machine lengthens the
// gaps by its run queue; work or a wait on the thread lengthens the holds.
class Heartbeat {
public:
    explicit Heartbeat(int intervalMs = 1)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { beat(); });
        m_clock.start();
        m_waited = runQueueWaitNs();
        m_timer.start(intervalMs);
    }
    double longestGapMs() const { return double(m_longestGap) / 1e6; }
    double longestHeldMs() const { return double(m_longestHeld) / 1e6; }

private:
    void beat()
    {
        const qint64 now = m_clock.nsecsElapsed(), waited = runQueueWaitNs();
        m_longestGap = std::max(m_longestGap, now - m_last);
        m_longestHeld = std::max(m_longestHeld, now - m_last - (waited - m_waited));
        m_last = now;
        m_waited = waited;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0, m_waited = 0, m_longestGap = 0, m_longestHeld = 0;
};

} // namespace qr::test
