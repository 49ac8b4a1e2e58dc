#include "links/broker/SessionSocket.h"

#include "platform/Clock.h"

#include <cerrno>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace qr::broker {

namespace {
// What one read takes from the kernel; the sessions share it, as the bytes
// go on to the session's framer at once.
char g_slice[64 * 1024];

// Small writes that wait are added to the last chunk up to this size; a
// larger one is kept as it came, without a copy.
constexpr qsizetype ChunkBytes = 64 * 1024;
// A slice of a shared block shorter than this is kept as a copy.
constexpr qsizetype ShareMinBytes = 16 * 1024;
// Chunks handed to the kernel in one call.
constexpr int ChunksPerSend = 64;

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

void SessionSocket::setSendBufferSize(int bytes)
{
    if (m_fd >= 0) ::setsockopt(m_fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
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
    if (m_gathering || bytesToWrite() > 0) return append(bytes, 0);
    const ssize_t n = ::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && !transient(errno)) return; // the failure comes back from the poller and ends the connection
    const qsizetype sent = n < 0 ? 0 : qsizetype(n);
    if (sent < bytes.size()) append(bytes, sent);
}

// from: what the kernel took already (only when nothing waited before)
void SessionSocket::append(const QByteArray& bytes, qsizetype from)
{
    if (!m_out.isEmpty() && !m_out.back().block && m_out.back().own.size() + bytes.size() <= ChunkBytes) {
        Chunk& last = m_out.back();
        last.own.append(bytes);
        last.to = last.own.size();
    } else {
        m_out.append(Chunk{bytes, {}, from, bytes.size()});
    }
    m_outBytes += bytes.size() - from;
    if (!m_gathering) watch();
}

void SessionSocket::queue(const QByteArray& bytes)
{
    if (m_state != QAbstractSocket::ConnectedState || bytes.isEmpty()) return;
    keepSmallSliceAsCopy();
    append(bytes, 0);
}

void SessionSocket::queueShared(const SharedBytes& block, qsizetype from, qsizetype to)
{
    if (m_state != QAbstractSocket::ConnectedState || to <= from) return;
    if (!m_out.isEmpty() && m_out.back().block == block && m_out.back().to == from) {
        m_out.back().to = to; // the next packet of the same block: the slice grows
    } else {
        keepSmallSliceAsCopy();
        m_out.append(Chunk{{}, block, from, to});
    }
    m_outBytes += to - from;
}

// A short slice would hold a whole block for a few bytes, many times what
// the session's unsent bytes count: once nothing more can join it, it is
// copied into the session's own bytes and lets go of the block.
void SessionSocket::keepSmallSliceAsCopy()
{
    if (m_out.isEmpty() || !m_out.back().block || m_out.back().to - m_out.back().from >= ShareMinBytes) return;
    const Chunk last = m_out.takeLast();
    m_outBytes -= last.to - last.from;
    append(QByteArray(last.data(), last.to - last.from), 0);
}

void SessionSocket::sendQueued()
{
    if (m_state != QAbstractSocket::ConnectedState || m_gathering || bytesToWrite() == 0) return;
    send(); // a failure comes back from the poller and ends the connection
    watch();
}

void SessionSocket::disconnectFromHost()
{
    if (m_state != QAbstractSocket::ConnectedState) return;
    // what the read callback answered goes out before the close
    if (!send()) return finish();
    if (bytesToWrite() == 0) return finish();
    m_state = QAbstractSocket::ClosingState;
    m_closingSinceMs = Clock::instance().monotonicMs();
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
    {
        Gather together(*this);
        if (m_readyRead) m_readyRead();
    }
    watch(); // reading waits while a full slice is not taken
}

// Hands the kernel what it takes of the waiting bytes; false when the
// connection failed.
bool SessionSocket::send()
{
    while (bytesToWrite() > 0) {
        iovec parts[ChunksPerSend];
        int count = 0;
        for (qsizetype i = 0; i < m_out.size() && count < ChunksPerSend; ++i, ++count) {
            const Chunk& chunk = m_out.at(i);
            parts[count].iov_base = const_cast<char*>(chunk.data());
            parts[count].iov_len = size_t(chunk.to - chunk.from);
        }
        msghdr m{};
        m.msg_iov = parts;
        m.msg_iovlen = size_t(count);
        const ssize_t n = ::sendmsg(m_fd, &m, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && transient(errno)) return true;
        if (n <= 0) return false;
        taken(qsizetype(n));
    }
    return true;
}

void SessionSocket::taken(qsizetype n)
{
    m_outBytes -= n;
    while (n > 0 && !m_out.isEmpty()) {
        Chunk& first = m_out.first();
        const qsizetype rest = first.to - first.from;
        if (n < rest) {
            first.from += n;
            return;
        }
        n -= rest;
        m_out.removeFirst();
    }
    if (m_out.isEmpty()) {
        m_out = QList<Chunk>(); // nothing kept for a session that waits for nothing
        m_outBytes = 0;
    }
}

void SessionSocket::flush()
{
    if (!send()) return peerGone();
    if (bytesToWrite() == 0 && m_state == QAbstractSocket::ClosingState) {
        finish();
        if (m_disconnected) m_disconnected();
        return;
    }
    watch();
}

SessionSocket::Gather::Gather(SessionSocket& socket)
    : m_socket(socket)
{
    ++m_socket.m_gathering;
}

SessionSocket::Gather::~Gather()
{
    if (--m_socket.m_gathering == 0 && m_socket.m_fd >= 0 && m_socket.bytesToWrite() > 0) m_socket.flush();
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
    m_out = QList<Chunk>();
    m_outBytes = 0;
    m_closingSinceMs = -1;
}

void SessionSocket::watch()
{
    if (m_fd < 0) return;
    m_poller.watch(m_token, m_state == QAbstractSocket::ConnectedState && m_in.size() < m_readCap, bytesToWrite() > 0);
}

} // namespace qr::broker
