#pragma once
// Device writes, served off the main thread. Every writer (the built-in
// broker's clients, the events' value writes, the operator's toggles and
// dialogs) hands its value here and goes on; the write itself (the committed
// `items.Content` of the companion database, then the "Modbus" message and
// the wait for the Korvane server's answer) runs on threads of this queue,
// each with a companion database connection and a server connection of its
// own. What the write ended with is told on the main thread.
//
// A value that arrives while an older one of the same variable still waits
// replaces it (the older one ends as Superseded, in its place in the line),
// so a flood is one write per variable. A peer's value never replaces the
// operator's, though: the operator's is written in its turn and the newer
// value after it, as two writes in turn would be (the device ends with the
// newer one). A value the operator confirmed and waits for is never
// replaced at all. A path's writes go out one at a time, in their line's
// order, on a pool of threads that takes whichever path has a write waiting
// and none under way: a device that never answers holds one thread for its
// write's bound, never the writes to the other paths while fewer such paths
// than threads wait. The threads grow with the writes under way, not with the
// paths written to, and one that stays idle ends.
#include "registry/KeyedWorkPool.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace qr {

class DeviceWriteQueue : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Written,       // the device acknowledged
        Failed,        // the server refused, did not answer or is not attached
        NoItem,        // no items row for the name: nothing written
        DatabaseError, // the companion database could not be opened or written
        Superseded,    // a newer value of the same variable took its place before it was written
    };
    // Who gave the value, which decides what a newer value of the same
    // variable may replace while it waits.
    enum class Writer {
        Peer,              // a broker client or an event: any newer value replaces it
        Operator,          // a toggle: only the operator's newer value replaces it
        OperatorConfirmed, // a write dialog's value, waited for: never replaced
    };
    struct Result {
        Outcome outcome = Outcome::Failed;
        QString error;
        bool ok() const { return outcome == Outcome::Written; }
    };
    using Done = std::function<void(const Result&)>;

    // Writes waiting at one time (over every path); a write beyond fails at once.
    static constexpr int MaxWaiting = 10000;
    // At most this many writes (of as many paths) are under way at one time.
    static constexpr int MaxThreads = 64;
    // A thread with nothing to write for this long ends.
    static constexpr int ThreadIdleMs = 30000;

    // serverTitle: the server's window; boundMs: the wait for its answer.
    DeviceWriteQueue(QString programFolder, QString databasePath, QString serverTitle, int boundMs,
                     QObject* parent = nullptr);
    // Calls stop().
    ~DeviceWriteQueue() override;
    DeviceWriteQueue(const DeviceWriteQueue&) = delete;
    DeviceWriteQueue& operator=(const DeviceWriteQueue&) = delete;

    // Main thread. Queues the value for the items row named `name` (first by
    // ID, any case). done (may be empty) runs later on the main thread with
    // the outcome, unless context is gone by then. Returns the write's ticket.
    quint64 post(const QString& name, const QString& value, Writer writer, QObject* context, Done done);
    // Main thread. Takes the write of `ticket` out of its line while it has
    // not gone out yet (its done never runs then): one who stopped waiting
    // for it is not to learn of it later from the device. False once it is
    // under way or ended.
    bool withdraw(quint64 ticket);

    // Main thread. Whether the device link holds the server's window: while
    // it does not, a write ends as Failed after its value was committed.
    void setServerAttached(bool attached) { m_attached = attached; }
    // Main thread: runs when a write's message got no answer (the server hangs or is gone).
    void setNoAnswerHandler(std::function<void(const QString& reason)> handler) { m_noAnswer = std::move(handler); }

    // Writes queued or under way (any thread).
    int busyCount() const;

    // Main thread, as the program ends: no write begins any more and a wait
    // under way ends at once; the writes not begun are dropped, and one
    // file-log line says how many. Later posts are dropped too.
    void stop();

private:
    struct Waiting {
        QString key; // the line's key: the name in the router's line, the item ID in a path's
        Writer writer = Writer::Peer;
        quint64 ticket = 0;
        QString name;
        QString value;
        qint64 itemId = 0;
        int topicId = 0;
    };
    // A line of writes in arrival order, and each key's values in it (more
    // than one only behind a value that a newer one may not replace).
    struct Line {
        std::list<Waiting> order;
        QHash<QString, std::deque<std::list<Waiting>::iterator>> byKey; // each key's values, oldest first
        std::condition_variable wake;
    };
    // A pool thread's connections to the server's window.
    struct Session;
    struct Callback {
        QPointer<QObject> context;
        Done done;
    };

    void route();                      // the router's thread: finds each name's row and path
    // A pool thread: one write of the path, under m_mutex on entry and exit.
    bool serve(Session& session, int topicId, std::unique_lock<std::mutex>& lock);
    // Puts the routed write into its path's line, with a thread for it; under m_mutex.
    void dispatch(Waiting w);
    // Puts w into the line under key, replacing the older values of key that
    // it may replace; under m_mutex.
    void enqueue(Line& line, const QString& key, Waiting w);
    // Whether w would replace a waiting value of key rather than add one; under m_mutex.
    static bool replacesWaiting(const Line& line, const QString& key, Writer writer);
    // The first value of a line that is not empty; under m_mutex.
    Waiting takeFirst(Line& line);
    // Removes the value of `ticket` from the line if it is there; under m_mutex.
    bool remove(Line& line, quint64 ticket);
    // Any thread: the outcome goes to the main thread.
    void finish(quint64 ticket, Result result);
    void noAnswer(const QString& reason);

    const QString m_folder;
    const QString m_databasePath;
    const QString m_serverTitle;
    const int m_boundMs;

    mutable std::mutex m_mutex;
    bool m_stop = false;
    bool m_stopped = false; // main thread: stop() ran
    int m_waiting = 0; // entries in every line
    int m_routing = 0; // the router's lookup under way
    int m_underWay = 0; // writes the pool's threads have begun
    Line m_router;     // keyed by name
    std::map<int, std::unique_ptr<Line>> m_paths; // paths with writes waiting or under way (lines keyed by item ID)
    std::atomic<bool> m_abort{false}; // a wait under way ends
    std::atomic<bool> m_attached{false};
    KeyedWorkPool m_pool; // after the lines: its threads end before they go
    std::thread m_routerThread;

    // main thread only
    quint64 m_nextTicket = 1;
    QHash<quint64, Callback> m_callbacks;
    std::function<void(const QString&)> m_noAnswer;
};

} // namespace qr
