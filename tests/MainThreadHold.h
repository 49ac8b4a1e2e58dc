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

} // namespace qr::test
