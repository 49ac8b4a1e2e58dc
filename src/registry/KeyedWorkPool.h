#pragma once
// Threads that serve keyed lines of work (a device path's reads, its
// writes): a key's items go one at a time, in their line's order, and a
// thread takes whichever key has an item waiting and none under way. So an
// item that never ends holds one thread, never the other keys while fewer
// such keys than threads wait, and never the thread that posts. The threads
// grow with the keys that wait, up to a bound; when asked, one that stays
// idle ends (and a thread that ends joins the ones that ended before it, so
// their stacks go then, also when no item ever comes again).
//
// The pool schedules keys only. The lines themselves are its owner's, kept
// under the owner's mutex, which the pool shares: what waits and which key
// is handed out are one state.
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include <QtGlobal>

namespace qr {

class KeyedWorkPool {
public:
    struct Bounds {
        int maxThreads = 1;
        int idleEndMs = 0; // 0: a thread stays until the pool stops
    };
    // Serves one item of `key`: called on a pool thread with `lock` (the
    // owner's mutex) held, it takes the key's next item (there may be none
    // left: withdrawn), may unlock for the work, and returns with the lock
    // held and whether the key's line has more waiting.
    using Serve = std::function<bool(int key, std::unique_lock<std::mutex>& lock)>;
    // Made on each thread as it starts, destroyed as it ends (outside the
    // lock): the thread's own connections live in what it captures.
    using MakeServe = std::function<Serve()>;

    KeyedWorkPool(std::mutex& ownerMutex, Bounds bounds, MakeServe makeServe);
    // The owner calls stop() before its lines go.
    ~KeyedWorkPool();
    KeyedWorkPool(const KeyedWorkPool&) = delete;
    KeyedWorkPool& operator=(const KeyedWorkPool&) = delete;

    // Under the owner's mutex: `key`'s line has an item waiting. Starts a
    // thread when every thread is taken and the bound allows one more.
    void post(int key);
    // Not under the owner's mutex: hands out nothing more and joins every
    // thread (an item under way first ends its work, so the owner ends its
    // waits before). Joined, not just counted out: a thread's own teardown
    // (its thread-local data) runs after it leaves the pool's code, and must
    // not run on while the program that owns the pool goes on to end.
    void stop();

    // Under the owner's mutex: the threads serving or waiting for work.
    int threadCount() const { return m_threads; }

private:
    struct KeyState {
        bool busy = false;  // an item of the key is under way
        bool ready = false; // in m_ready
    };
    void run(quint64 self);

    std::mutex& m_mutex;
    const Bounds m_bounds;
    const MakeServe m_makeServe;
    bool m_stop = false;
    int m_threads = 0; // counted against the bound: not yet ended idle
    int m_idle = 0;    // of those, without an item (or started and not yet at one)
    int m_alive = 0;   // threads not yet out of run()
    quint64 m_nextThread = 0;
    std::map<quint64, std::thread> m_running; // started, not yet out of run()
    std::vector<std::thread> m_finished;      // out of run(), not yet joined
    std::unordered_map<int, KeyState> m_keys; // keys waiting or under way
    std::deque<int> m_ready; // keys with an item waiting and none under way, oldest first
    std::condition_variable m_work;
    std::condition_variable m_ended;
};

} // namespace qr
