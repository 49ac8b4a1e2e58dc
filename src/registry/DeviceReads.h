#pragma once
// The device poll's round trips to the companion server, off the main thread.
// The unit is the device path: each path's reads, whatever timer kind asked
// for them, go out one after the other, as a single reader would send them,
// so the server sees a path's reads in turn and its answers (values, an
// address without a value, the path going offline) come back in the order
// they were sent. Different paths are read at the same time by a pool of
// threads, each with a connection of its own to the server's window. A
// thread takes whichever path has a read waiting and none under way, so a
// device or a server that never answers holds one thread for as long as its
// read waits, never the main thread nor a path that answers, also past as
// many paths as there are threads. The answers are taken on the main thread
// in the order they came.
#include "common/ValueKind.h"
#include "platform/WindowMessages.h"
#include "registry/KeyedWorkPool.h"

#include <QString>
#include <QVector>

#include <array>
#include <atomic>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace qr {

class DeviceReads {
public:
    // One message to one path for several addresses (one round trip, or
    // several when it is larger than one request may carry).
    struct Request {
        int kind = 0;           // the timer kind that asked
        quint64 ticket = 0;     // the asker's own mark, handed back
        quint64 attachment = 0; // the server's window the link held when asked
        int batch = 0;          // the asker's index of the batch
        QString message;        // the read message's name
        int messageId = 0;      // the asker's id of it
        int topicId = 0;        // the device path
        QVector<int> addresses;
    };
    struct Answer {
        Request request;
        BatchResult result;
    };

    // At most this many reads (of as many paths) are under way at one time.
    static constexpr int MaxThreads = 16;

    // serverTitle: the server's window; boundMs: the wait for one answer.
    DeviceReads(QString programFolder, QString serverTitle, int boundMs);
    // A wait under way ends at once; nothing is answered any more.
    ~DeviceReads();
    DeviceReads(const DeviceReads&) = delete;
    DeviceReads& operator=(const DeviceReads&) = delete;

    // Main thread. Queues the read behind its path's reads asked before it.
    // A thread whose connection was made for another attachment connects
    // anew first.
    void ask(Request request);
    // Main thread. The answers that came since the last take, in the order
    // they came (a path's in the order they were asked). `out` is replaced.
    void take(std::vector<Answer>& out);
    // Whether reads the kind asked for are not answered yet.
    bool underWay(int kind);

private:
    // A pool thread's connection to the server's window.
    struct Session;
    // A pool thread: one read of the path, under m_mutex on entry and exit.
    bool serve(Session& session, int topicId, std::unique_lock<std::mutex>& lock);

    const QString m_folder;
    const QString m_serverTitle;
    const int m_boundMs;
    std::atomic<bool> m_abort{false};
    std::mutex m_mutex;
    std::unordered_map<int, std::deque<Request>> m_paths; // per path: asked, not begun
    std::vector<Answer> m_answers; // answered, not taken
    std::array<int, ValueKindCount> m_pending{}; // per kind: asked, not answered
    KeyedWorkPool m_pool; // last: its threads end before the lines go
};

} // namespace qr
