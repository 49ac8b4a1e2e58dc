#include "registry/KeyedWorkPool.h"

#include <chrono>
#include <thread>

namespace qr {

KeyedWorkPool::KeyedWorkPool(std::mutex& ownerMutex, Bounds bounds, MakeServe makeServe)
    : m_mutex(ownerMutex), m_bounds(bounds), m_makeServe(std::move(makeServe))
{
}

KeyedWorkPool::~KeyedWorkPool() { stop(); }

void KeyedWorkPool::post(int key)
{
    if (m_stop) return;
    KeyState& state = m_keys[key];
    if (!state.busy && !state.ready) {
        state.ready = true;
        m_ready.push_back(key);
    }
    // a thread for every key that waits, up to the bound
    if (m_ready.size() > size_t(m_idle) && m_threads < m_bounds.maxThreads) {
        ++m_threads;
        ++m_idle;
        ++m_alive;
        // under the lock: the thread finds its handle when it ends
        const quint64 self = m_nextThread++;
        m_running.emplace(self, std::thread([this, self] { run(self); }));
    }
    m_work.notify_one();
}

void KeyedWorkPool::stop()
{
    std::vector<std::thread> finished;
    {
        std::unique_lock lock(m_mutex);
        m_stop = true;
        m_work.notify_all();
        m_ended.wait(lock, [this] { return m_alive == 0; });
        finished.swap(m_finished);
    }
    // each joins the ones that ended before it, so this waits for them all
    for (std::thread& t : finished) t.join();
}

void KeyedWorkPool::run(quint64 self)
{
    {
        Serve serve = m_makeServe();
        std::unique_lock lock(m_mutex);
        const auto hasWork = [this] { return m_stop || !m_ready.empty(); };
        for (;;) {
            if (m_bounds.idleEndMs > 0) {
                if (!m_work.wait_for(lock, std::chrono::milliseconds(m_bounds.idleEndMs), hasWork)) break;
            } else {
                m_work.wait(lock, hasWork);
            }
            if (m_stop) break;
            const int key = m_ready.front();
            m_ready.pop_front();
            KeyState& state = m_keys[key];
            state.ready = false;
            state.busy = true;
            --m_idle;
            const bool more = serve(key, lock);
            ++m_idle;
            // the key's next item only now, so its items go out in their line's order
            KeyState& after = m_keys[key];
            after.busy = false;
            if (more) {
                after.ready = true;
                m_ready.push_back(key);
            } else {
                m_keys.erase(key);
            }
        }
        // out of the count in the same hold that decided it, so a post from
        // now on starts a thread of its own
        --m_idle;
        --m_threads;
    }
    // serve and its connections are gone
    std::vector<std::thread> before;
    {
        std::lock_guard lock(m_mutex);
        // The threads that ended before this one are joined here, so an idle
        // end gives their stacks back without waiting for a next item; this
        // one is joined by the next thread to end or by stop().
        before.swap(m_finished);
        const auto own = m_running.find(self);
        m_finished.push_back(std::move(own->second));
        m_running.erase(own);
        --m_alive;
        m_ended.notify_all();
    }
    for (std::thread& t : before) t.join();
}

} // namespace qr
