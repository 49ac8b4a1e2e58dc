#pragma once
// A window's reads of the history server, off the main thread, so a server
// that answers slowly or not at all never holds the window or the broker.
// All the windows that read history share one worker thread (a window
// opened and closed many times adds none), each with a connection of its
// own there. A read's answer runs on the main thread while its window
// exists; a window closed during a read leaves it to end (the answer is
// dropped), the reads it had queued are dropped, and its connection is
// removed on the worker afterwards. Each attempt, from the opening of the
// connection to its first row, is bounded by one total time
// (HistoryTasks::AttemptBoundMs), and from then on by the longest pause
// between rows (HistoryTasks::StallBoundMs, the rows taken into CompactRows
// or AlarmLogRows), so a large read that progresses is never cut; it is
// made even while the server is known
// to be down: nobody waits on it, and its success ends the outage for
// every reader (HistoryConnection).
#include "common/HistoryServerSettings.h"

#include <QObject>
#include <QPointer>
#include <QSqlDatabase>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

namespace qr {

class HistoryReads {
public:
    // What runs on the main thread with what a read found.
    using Answer = std::function<void()>;
    // The read on the worker: throws (AppException) on failure.
    using Work = std::function<Answer(const QSqlDatabase& db)>;
    using Failed = std::function<void(const QString& error)>;

    // window: the main thread's object the answers go to; the connection is
    // named after `name` and a number of its own.
    HistoryReads(QObject* window, const QString& name);
    ~HistoryReads();
    HistoryReads(const HistoryReads&) = delete;
    HistoryReads& operator=(const HistoryReads&) = delete;

    // Told when the window begins to wait for reads (true) and when no read
    // of it is left (false), on the main thread: the window shows it reads.
    void onBusy(std::function<void(bool reading)> busy) { m_busy = std::move(busy); }

    // Queues a read with these settings; `failed` hears the error (without
    // the password) when the server cannot be reached or read; a failed
    // read closes the connection, so the next one opens it again. `wanted`
    // (on the worker, when the read's turn comes) false: the read is no
    // longer wanted and is dropped before it opens a connection.
    using Wanted = std::function<bool()>;
    void read(const HistoryServerSettings& settings, Work work, Failed failed, Wanted wanted = {});
    // A write that goes on when its window closes: `failed` then still runs
    // while `keeper` (an object of the main thread that outlives the window)
    // exists, so what the write carried is not lost; the answer goes with
    // the window. Without a keeper, a read.
    void write(const HistoryServerSettings& settings, Work work, Failed failed, QObject* keeper);
    // Closes the connection after the reads queued (the next read opens it again).
    void disconnect();
    bool reading() const { return m_reading > 0; }

    // The program's end: the reads waiting are dropped, none is taken any
    // more, and the one under way ends at once (HistoryTasks::stop). Once
    // the end is over, startAll() lets the process read again.
    static void endAll();
    static void startAll();

    // Tests: waits (at most timeoutMs) until no read of any window waits or runs.
    static bool waitIdle(int timeoutMs = 30000);
    // Reads of windows that still exist whose answer has not been taken in
    // on the main thread yet.
    static int unanswered();

private:
    void post(const HistoryServerSettings& settings, Work work, Failed failed, QObject* keeper, Wanted wanted);
    void finished();

    QPointer<QObject> m_window;
    QString m_connection;
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
    int m_reading = 0;
    std::function<void(bool)> m_busy;
};

// The newest read of one kind (a page's chart, a picked row): each read
// takes a number, and only the one of the newest number is wanted, both on
// the worker, where a read moved past is dropped before it opens a
// connection, and on the main thread, where its answer is shown.
class LatestRead {
public:
    quint64 next() { return ++*m_number; }
    bool isLatest(quint64 read) const { return read == *m_number; }
    HistoryReads::Wanted wanted(quint64 read) const
    {
        return [number = m_number, read] { return read == *number; };
    }

private:
    std::shared_ptr<std::atomic<quint64>> m_number = std::make_shared<std::atomic<quint64>>(0);
};

} // namespace qr
