#include "links/broker/SessionSocket.h"

#include <cerrno>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qr::broker {

namespace {
// What one read takes from the kernel; the sessions share it, as the bytes
// go on to the session's framer at once.
char g_slice[64 * 1024];

bool transient(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}
} // namespace

SessionSocket::SessionSocket(int fd, SocketPoller& poller, qint64 readCap)
    : m_fd(fd),
      m_poller(poller),
      m_readCap(std::min<qint64>(readCap, qint64(sizeof g_slice)))
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // a program started meanwhile (the companion server) must not hold the connection open
    ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
        m_peer.setAddress(reinterpret_cast<const sockaddr*>(&a));
        m_peerPort = a.ss_family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6*>(&a)->sin6_port)
                                             : ntohs(reinterpret_cast<const sockaddr_in*>(&a)->sin_port);
    }
    m_token = m_poller.add(fd, true, false, this);
    if (m_token == 0) finish();
}

SessionSocket::~SessionSocket()
{
    finish();
}

void SessionSocket::setReceiveBufferSize(int bytes)
{
    if (m_fd >= 0) ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

QByteArray SessionSocket::readAll()
{
    const bool wasFull = m_in.size() >= m_readCap;
    QByteArray taken = std::exchange(m_in, QByteArray());
    if (wasFull) watch();
    return taken;
}

void SessionSocket::write(const QByteArray& bytes)
{
    if (m_state != QAbstractSocket::ConnectedState || bytes.isEmpty()) return;
    qsizetype sent = 0;
    if (bytesToWrite() == 0) {
        const ssize_t n = ::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && !transient(errno)) return; // the failure comes back from the poller and ends the connection
        sent = n < 0 ? 0 : qsizetype(n);
        if (sent == bytes.size()) return;
    }
    m_out.append(bytes.constData() + sent, bytes.size() - sent);
    watch();
}

void SessionSocket::disconnectFromHost()
{
    if (m_state != QAbstractSocket::ConnectedState) return;
    if (bytesToWrite() == 0) return finish();
    m_state = QAbstractSocket::ClosingState;
    m_in.clear();
    watch();
}

void SessionSocket::abort()
{
    finish();
}

void SessionSocket::ready(SocketPoller::Ready r)
{
    if (r.write) flush();
    if (m_fd < 0) return;
    if (r.read && m_state == QAbstractSocket::ConnectedState) readable();
    else if (r.error) peerGone();
}

void SessionSocket::readable()
{
    const qint64 room = m_readCap - m_in.size();
    if (room <= 0) return watch();
    const ssize_t n = ::recv(m_fd, g_slice, size_t(room), MSG_DONTWAIT);
    if (n < 0 && transient(errno)) return;
    if (n <= 0) return peerGone();
    m_in.append(g_slice, qsizetype(n));
    if (m_readyRead) m_readyRead();
    if (m_fd >= 0 && m_in.size() >= m_readCap) watch(); // reading waits until the session takes it
}

void SessionSocket::flush()
{
    while (bytesToWrite() > 0) {
        const ssize_t n = ::send(m_fd, m_out.constData() + m_outAt, size_t(bytesToWrite()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && transient(errno)) break;
        if (n <= 0) return peerGone();
        m_outAt += n;
    }
    if (bytesToWrite() == 0) {
        m_out = QByteArray(); // nothing kept for a session that waits for nothing
        m_outAt = 0;
        if (m_state == QAbstractSocket::ClosingState) {
            finish();
            if (m_disconnected) m_disconnected();
            return;
        }
    } else if (m_outAt > 256 * 1024 && m_outAt > m_out.size() / 2) {
        m_out.remove(0, m_outAt);
        m_outAt = 0;
    }
    watch();
}

void SessionSocket::peerGone()
{
    if (m_fd < 0) return;
    // what the peer sent before it left may still be taken (a session whose
    // login is being checked reads it once the login is accepted)
    QByteArray unread = std::exchange(m_in, QByteArray());
    finish();
    m_in = std::move(unread);
    if (m_disconnected) m_disconnected();
}

void SessionSocket::finish()
{
    if (m_fd >= 0) {
        m_poller.remove(m_token);
        ::close(m_fd);
        m_fd = -1;
    }
    m_state = QAbstractSocket::UnconnectedState;
    m_in.clear();
    m_out = QByteArray();
    m_outAt = 0;
}

void SessionSocket::watch()
{
    if (m_fd < 0) return;
    m_poller.watch(m_token, m_state == QAbstractSocket::ConnectedState && m_in.size() < m_readCap, bytesToWrite() > 0);
}

} // namespace qr::broker
