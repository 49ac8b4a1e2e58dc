#pragma once
// The readiness of all the broker's session sockets through one epoll set,
// which the event loop watches as a single descriptor. A socket notifier per
// connection would have the event loop poll every open connection on each
// wake-up, so that every login and every packet cost time in proportion to
// the sessions already open; here a wake-up costs what is ready.
#include <QHash>
#include <QObject>
#include <QSocketNotifier>

namespace qr::broker {

class SocketPoller : public QObject {
    Q_OBJECT
public:
    // What became of a descriptor: readable (or closed by the peer),
    // writable, or failed.
    struct Ready {
        bool read = false;
        bool write = false;
        bool error = false;
    };
    class Watcher {
    public:
        virtual void ready(Ready r) = 0;

    protected:
        ~Watcher() = default;
    };

    explicit SocketPoller(QObject* parent = nullptr);
    ~SocketPoller() override;

    // A token for the descriptor, by which it is changed and removed (0 when
    // it cannot be watched); the watcher is told on this object's thread.
    quint64 add(int fd, bool read, bool write, Watcher* watcher);
    void watch(quint64 token, bool read, bool write);
    void remove(quint64 token);

private:
    void ready();

    struct Entry {
        int fd = -1;
        bool read = false;
        bool write = false;
        Watcher* watcher = nullptr;
    };
    int m_epoll = -1;
    QSocketNotifier* m_notifier = nullptr;
    QHash<quint64, Entry> m_entries;
    quint64 m_next = 1;
};

} // namespace qr::broker
