/*
 * Keeps every session socket in one epoll set whose own descriptor a read notifier watches. When
 * it fires, ready() takes the waiting events and calls the watcher found by each event's token; no
 * EPOLLET is set, so the set is level-triggered and what is left over fires again. add, watch and
 * remove keep m_entries in step with the set.
 */
#include "links/broker/SocketPoller.h"

#include <sys/epoll.h>
#include <unistd.h>

namespace qr::broker {

namespace {
// Descriptors served per wake-up; the rest stay ready for the next one, so
// other events of the loop (timers, the push tick) come between.
constexpr int ReadyPerWake = 256;

quint32 eventsOf(bool read, bool write)
{
    return (read ? quint32(EPOLLIN) : 0u) | (write ? quint32(EPOLLOUT) : 0u);
}
} // namespace

SocketPoller::SocketPoller(QObject* parent)
    : QObject(parent),
      m_epoll(::epoll_create1(EPOLL_CLOEXEC))
{
    // The epoll descriptor turns readable while any entry in the set is ready.
    m_notifier = new QSocketNotifier(m_epoll, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { ready(); });
}

SocketPoller::~SocketPoller()
{
    delete m_notifier;
    if (m_epoll >= 0) ::close(m_epoll);
}

quint64 SocketPoller::add(int fd, bool read, bool write, Watcher* watcher)
{
    // Tokens start at 1, so 0 is free to mean failure.
    const quint64 token = m_next++;
    epoll_event e{};
    e.events = eventsOf(read, write);
    e.data.u64 = token;
    if (::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &e) != 0) return 0;
    m_entries.insert(token, {fd, read, write, watcher});
    return token;
}

void SocketPoller::watch(quint64 token, bool read, bool write)
{
    const auto it = m_entries.find(token);
    // An unknown token is ignored, and an unchanged interest skips the system call.
    if (it == m_entries.end() || (it->read == read && it->write == write)) return;
    it->read = read;
    it->write = write;
    epoll_event e{};
    e.events = eventsOf(read, write);
    e.data.u64 = token;
    ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, it->fd, &e);
}

void SocketPoller::remove(quint64 token)
{
    const auto it = m_entries.find(token);
    if (it == m_entries.end()) return;
    ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, it->fd, nullptr);
    m_entries.erase(it);
}

void SocketPoller::ready()
{
    epoll_event events[ReadyPerWake];
    // A timeout of 0: the notifier already said events wait, so this never blocks.
    const int n = ::epoll_wait(m_epoll, events, ReadyPerWake, 0);
    for (int i = 0; i < n; ++i) {
        // a watcher told before may have removed this one
        const auto it = m_entries.constFind(events[i].data.u64);
        if (it == m_entries.cend()) continue;
        const quint32 ev = events[i].events;
        Ready r;
        // EPOLLERR and EPOLLHUP are reported even when not asked for.
        r.error = ev & (EPOLLERR | EPOLLHUP);
        r.read = ev & EPOLLIN;
        r.write = ev & EPOLLOUT;
        it->watcher->ready(r);
    }
}

} // namespace qr::broker
