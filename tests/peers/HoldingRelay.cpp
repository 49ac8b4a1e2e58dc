/*
 * Puts a relay thread between each test client and the server: the constructor listens on a
 * loopback port the kernel picks, then run() polls the wake pipe, the listener and both sockets of
 * every link. Client bytes go through fromClient, which reads packet headers to find the command
 * byte and, at an execution, moves the link into holding, dropping or endless answering. Server
 * bytes go through toClient, which drops them, queues them for sendLate or hands them to
 * withoutEnd. The setters called by the test take m_mutex and only set flags; the run thread acts
 * on them, and each endless answer is sent by a flood thread of its own.
 */
#include "peers/HoldingRelay.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <deque>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace qr::test {

namespace {
// The payload's first byte for executing a prepared statement and for a plain query.
constexpr unsigned char ComStmtExecute = 0x17;
constexpr unsigned char ComQuery = 0x03;

// Loops because send may take only part of the buffer; MSG_NOSIGNAL turns a closed peer into an
// error return instead of a SIGPIPE that would end the test process.
void sendAll(int fd, const char* data, size_t n)
{
    while (n > 0) {
        const ssize_t k = ::send(fd, data, n, MSG_NOSIGNAL);
        if (k <= 0) return; // the other side is gone: what it misses is lost with it
        data += k;
        n -= size_t(k);
    }
}
} // namespace

// One accepted client and the server connection opened for it, with the parsing and holding state
// of both directions; links stay in m_links until the relay ends, so Link pointers stay valid.
struct HoldingRelay::Link {
    int client = -1;
    int server = -1;
    // Passing goes to AtExecute (armed by holdAtNextExecute), to Holding at the execute packet,
    // and back to Passing at release().
    enum Hold { Passing, AtExecute, Holding } hold = Passing;
    // Stays true after release, so waitHeldClosed can still find the connections that were held.
    bool everHeld = false;
    bool clientClosed = false;
    bool dropAtExecute = false;
    // Set at the execute packet and never cleared, so every later answer on this link is lost too.
    bool dropAnswers = false;
    bool endlessAtExecute = false;
    bool endless = false;    // the answer of this execution goes on without end
    QByteArray answer;       // its pieces, cut into packets
    QByteArray lastRow;      // its last row packet so far
    qint64 columnsLeft = -1; // column definitions still to come; -1: before the column count
    bool columnsEnd = false; // the end packet after the definitions has come (a protocol without it sends none)
    bool closeWhenSent = false; // the server closed: the client after the late pieces
    std::deque<std::pair<qint64, QByteArray>> late; // (due, piece) of the server
    QByteArray held;     // bytes of the client waiting for the release
    QByteArray head;     // a packet's header and command byte, while incomplete
    // Bytes of the current packet's payload still to forward without looking at them.
    qint64 payloadLeft = 0;
};

HoldingRelay::HoldingRelay(quint16 serverPort) : m_serverPort(serverPort)
{
    // The zeroed address has port 0, so bind takes a free port, which getsockname reads back.
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_listen, 16) != 0
        || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0 || ::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("the relay cannot listen");
    m_port = ntohs(a.sin_port);
    // Started last, once every socket it polls exists.
    m_thread = std::thread([this] { run(); });
}

// The flag and a byte on the wake pipe make poll return at once instead of after up to 200 ms. The
// flood threads are stopped only after run has ended, so no new one is added to m_floods while
// they are joined.
HoldingRelay::~HoldingRelay()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    (void)!::write(m_wake[1], "x", 1);
    m_thread.join();
    m_stopFloods = true;
    for (std::thread& t : m_floods) t.join();
    for (auto& l : m_links) {
        if (l->client >= 0) ::close(l->client);
        if (l->server >= 0) ::close(l->server);
    }
    ::close(m_listen);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}

// Only links that are passing and still have a server are armed; links accepted later are not.
void HoldingRelay::holdAtNextExecute()
{
    std::lock_guard lock(m_mutex);
    for (auto& l : m_links)
        if (l->hold == Link::Passing && l->server >= 0) l->hold = Link::AtExecute;
}

void HoldingRelay::dropAnswersFromNextExecute()
{
    std::lock_guard lock(m_mutex);
    for (auto& l : m_links)
        if (l->server >= 0) l->dropAtExecute = true;
}

void HoldingRelay::answerWithoutEndFromNextExecute()
{
    std::lock_guard lock(m_mutex);
    for (auto& l : m_links)
        if (l->server >= 0) l->endlessAtExecute = true;
}

void HoldingRelay::answerEveryStatementWithoutEnd(int bytesPerSecond)
{
    std::lock_guard lock(m_mutex);
    // Unlike the per-link flags, this is read for every link in fromClient, so later connections
    // are affected too; a negative pace becomes 0.
    m_endlessAll = true;
    m_floodPace = std::max(0, bytesPerSecond);
}

// m_stopFloods is atomic, so no lock is taken.
void HoldingRelay::endFloods() { m_stopFloods = true; }

void HoldingRelay::delayAnswers(int minMs, int maxMs)
{
    std::lock_guard lock(m_mutex);
    m_delayMinMs = minMs;
    // A max below min is raised to it: (50, 20) makes every piece exactly 50 ms late.
    m_delayMaxMs = std::max(minMs, maxMs);
}

void HoldingRelay::turnAwayNew(bool turnAway)
{
    std::lock_guard lock(m_mutex);
    m_turnAway = turnAway;
}

int HoldingRelay::accepted() const
{
    std::lock_guard lock(m_mutex);
    return m_accepted;
}

int HoldingRelay::held() const
{
    std::lock_guard lock(m_mutex);
    int n = 0;
    for (const auto& l : m_links) n += l->hold == Link::Holding;
    return n;
}

// The held bytes begin with the execute packet's header and command byte and go out in one piece.
// If the client left meanwhile, shutting the write side tells the server only after the statement.
// Every link is reset to Passing, which also clears an AtExecute not yet reached.
void HoldingRelay::release()
{
    std::lock_guard lock(m_mutex);
    for (auto& l : m_links) {
        if (l->hold == Link::Holding && l->server >= 0) {
            sendAll(l->server, l->held.constData(), size_t(l->held.size()));
            if (l->clientClosed) ::shutdown(l->server, SHUT_WR);
        }
        l->held.clear();
        l->hold = Link::Passing;
    }
}

bool HoldingRelay::waitHeldClosed(int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    // The predicate is checked under the lock; run notifies whenever a server side closes. False
    // on timeout.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] {
        for (const auto& l : m_links)
            if (l->everHeld && l->server >= 0) return false;
        return true;
    });
}

// Follows the packets: a header of 3 length bytes and a sequence byte, then
// the payload, whose first byte names the command.
void HoldingRelay::fromClient(Link& l, const char* data, size_t n)
{
    while (n > 0) {
        // While holding, nothing is parsed: everything is kept for release().
        if (l.hold == Link::Holding) {
            l.held.append(data, qsizetype(n));
            return;
        }
        if (l.payloadLeft > 0) {
            const size_t k = size_t(std::min<qint64>(l.payloadLeft, qint64(n)));
            toServer(l, data, k);
            l.payloadLeft -= qint64(k);
            data += k;
            n -= k;
            continue;
        }
        // Header bytes are collected one at a time, so a header split across reads is still read
        // whole.
        l.head.append(*data++);
        --n;
        // 5 bytes: 3 of length, 1 of sequence, 1 of command.
        if (l.head.size() < 5) continue;
        const auto byte = [&](int i) { return qint64(static_cast<unsigned char>(l.head[i])); };
        // Little-endian 24-bit length that counts the command byte: bytes 05 00 00 mean 4 more
        // payload bytes after it.
        const qint64 length = byte(0) | byte(1) << 8 | byte(2) << 16;
        const bool statement = byte(4) == ComStmtExecute || (m_endlessAll && byte(4) == ComQuery);
        // The answer parsing state starts afresh for this statement.
        if ((l.endlessAtExecute || m_endlessAll) && statement) {
            l.endlessAtExecute = false;
            l.endless = true;
            l.answer.clear();
            l.lastRow.clear();
            l.columnsLeft = -1;
            l.columnsEnd = false;
        }
        if (l.dropAtExecute && byte(4) == ComStmtExecute) {
            l.dropAtExecute = false;
            l.dropAnswers = true;
        }
        if (l.hold == Link::AtExecute && byte(4) == ComStmtExecute) {
            l.hold = Link::Holding;
            l.everHeld = true;
            // The packet's remaining payload arrives through the Holding branch at the top of the
            // loop.
            l.held = l.head;
            l.head.clear();
            continue;
        }
        toServer(l, l.head.constData(), size_t(l.head.size()));
        l.head.clear();
        // Minus the command byte already sent.
        l.payloadLeft = length - 1;
    }
}

void HoldingRelay::toServer(Link& l, const char* data, size_t n)
{
    if (l.server >= 0) sendAll(l.server, data, n);
}

namespace {
qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

void HoldingRelay::toClient(Link& l, const char* data, size_t n)
{
    if (l.dropAnswers || l.client < 0 || l.clientClosed) return;
    if (l.endless) {
        withoutEnd(l, data, n);
        return;
    }
    // Queued pieces keep later ones queued even after delays are turned off, so order holds.
    if (m_delayMaxMs <= 0 && l.late.empty()) {
        sendAll(l.client, data, n);
        return;
    }
    // a simple generator of its own: the same delays in every run
    m_seed = m_seed * 1103515245u + 12345u;
    const int spread = m_delayMaxMs - m_delayMinMs;
    // With min 10 and max 30: spread 20, offset (seed >> 8) % 21 in 0..20, so due 10 to 30 ms from
    // now.
    const qint64 due = nowMs() + m_delayMinMs + (spread > 0 ? int((m_seed >> 8) % unsigned(spread + 1)) : 0);
    // Never due before the last queued piece, so pieces reach the client in order.
    l.late.emplace_back(l.late.empty() ? due : std::max(due, l.late.back().first), QByteArray(data, qsizetype(n)));
}

// The answer is passed packet by packet (column count, column definitions,
// rows); in place of its end packet its last row follows again and again,
// each with the next sequence number, from a thread of its own.
void HoldingRelay::withoutEnd(Link& l, const char* data, size_t n)
{
    l.answer.append(data, qsizetype(n));
    while (l.answer.size() >= 4) {
        const auto byte = [&](int i) { return qint64(static_cast<unsigned char>(l.answer[i])); };
        const qint64 length = byte(0) | byte(1) << 8 | byte(2) << 16;
        // Waits for the rest of the packet in a later read.
        if (l.answer.size() < 4 + length) return;
        const QByteArray packet = l.answer.left(qsizetype(4 + length));
        l.answer.remove(0, qsizetype(4 + length));
        // The payload's first byte, or 0 for an empty packet.
        const unsigned char first = length > 0 ? static_cast<unsigned char>(packet[4]) : 0;
        if (l.columnsLeft < 0) {
            // the answer's first packet: an OK or an error ends an answer
            // without rows; else it counts the columns
            if (first == 0x00 || first == 0xFF || first == 0xFB) {
                l.endless = false;
                sendAll(l.client, packet.constData(), size_t(packet.size()));
                // Whatever else is buffered passes as it is, and the link answers normally again.
                sendAll(l.client, l.answer.constData(), size_t(l.answer.size()));
                l.answer.clear();
                return;
            }
            // The column count as a length-encoded integer: below 0xFB the byte itself; 0xFC and
            // two little-endian bytes, so FC 2C 01 gives 300; any other prefix gives 0.
            l.columnsLeft = first < 0xFB ? first : first == 0xFC && length >= 3
                    ? qint64(static_cast<unsigned char>(packet[5])) | qint64(static_cast<unsigned char>(packet[6])) << 8
                    : 0;
            sendAll(l.client, packet.constData(), size_t(packet.size()));
            continue;
        }
        if (l.columnsLeft > 0) {
            --l.columnsLeft;
            sendAll(l.client, packet.constData(), size_t(packet.size()));
            continue;
        }
        // A 0xFE packet shorter than the largest length is taken as an end packet.
        const bool endPacket = first == 0xFE && length < 0xFFFFFF;
        // An end before any row closes the column definitions.
        if (endPacket && l.lastRow.isEmpty() && !l.columnsEnd) {
            // the end of the definitions (where the protocol has one)
            l.columnsEnd = true;
            sendAll(l.client, packet.constData(), size_t(packet.size()));
            continue;
        }
        // Each row is remembered and still sent below.
        if (!endPacket) l.lastRow = packet;
        // The end after rows is never sent; the flood takes its place.
        if (endPacket && !l.lastRow.isEmpty()) {
            l.endless = false;
            // A descriptor of its own, so run closing the link's client does not close the
            // flood's.
            const int client = ::fcntl(l.client, F_DUPFD_CLOEXEC, 0);
            if (client < 0) return;
            QByteArray block;
            QByteArray row = l.lastRow;
            // 4096 copies of the last row, each numbered one past the one before (wrapping at
            // 256): a last row numbered 7 is followed by 8, 9 and on.
            for (int i = 0; i < 4096; ++i) {
                row[3] = char(static_cast<unsigned char>(row[3]) + 1);
                block += row;
            }
            const int pace = m_floodPace;
            // a send waits a little at most: a client that neither reads
            // nor resets its side (its connection cut under it) never holds
            // the relay's end
            const timeval wait{0, 100000};
            ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
            m_floods.emplace_back([this, client, block, pace] {
                const auto sendSome = [this, client](const char* from, size_t n) -> ssize_t {
                    for (;;) {
                        const ssize_t k = ::send(client, from, n, MSG_NOSIGNAL);
                        if (k > 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) || m_stopFloods) return k;
                    }
                };
                const char* p = block.constData();
                const auto started = std::chrono::steady_clock::now();
                qint64 flooded = 0;
                while (!m_stopFloods) {
                    if (pace > 0) {
                        // ahead of the pace: wait a little, looking at the stop
                        const auto due = started + std::chrono::milliseconds(flooded * 1000 / pace);
                        if (std::chrono::steady_clock::now() < due) {
                            std::this_thread::sleep_for(std::chrono::milliseconds(5));
                            continue;
                        }
                        flooded += block.size();
                    }
                    const ssize_t k = sendSome(p, size_t(block.size()));
                    if (k <= 0) break; // the client's side is closed
                    // whole blocks only, so that the rows stay whole
                    for (ssize_t sent = k; sent < block.size() && !m_stopFloods;) {
                        const ssize_t more = sendSome(p + sent, size_t(block.size() - sent));
                        if (more <= 0) {
                            ::close(client);
                            return;
                        }
                        sent += more;
                    }
                }
                // ended here: the client hears the answer's connection end
                if (m_stopFloods) ::shutdown(client, SHUT_RDWR);
                ::close(client);
            });
            return;
        }
        sendAll(l.client, packet.constData(), size_t(packet.size()));
    }
}

// Called from run with the lock held. Pieces due for a client already gone are dropped.
int HoldingRelay::sendLate()
{
    const qint64 now = nowMs();
    qint64 next = -1;
    for (auto& l : m_links) {
        while (!l->late.empty() && l->late.front().first <= now) {
            if (l->client >= 0 && !l->clientClosed)
                sendAll(l->client, l->late.front().second.constData(), size_t(l->late.front().second.size()));
            l->late.pop_front();
        }
        // The server closed earlier; the client is closed only now, after every late piece.
        if (l->late.empty() && l->closeWhenSent && l->client >= 0) {
            ::close(l->client);
            l->client = -1;
            l->clientClosed = true;
        }
        // Keeps the smallest wait among the links; run caps its poll at 200 ms.
        if (!l->late.empty() && (next < 0 || l->late.front().first - now < next)) next = l->late.front().first - now;
    }
    return int(next);
}

void HoldingRelay::accept()
{
    const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    if (m_turnAway) {
        ::close(client);
        return;
    }
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(m_serverPort);
    // A client whose server connection fails is closed at once and not counted.
    if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (server >= 0) ::close(server);
        ::close(client);
        return;
    }
    // Nagle's delay is turned off so small packets and timed answers pass without extra wait.
    const int one = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto l = std::make_unique<Link>();
    l->client = client;
    l->server = server;
    m_links.push_back(std::move(l));
    ++m_accepted;
}

void HoldingRelay::run()
{
    // Rebuilt each turn because links come and go; whose matches fds from index 2 on.
    std::vector<pollfd> fds;
    std::vector<std::pair<Link*, bool>> whose; // (link, its client side)
    char buffer[65536];
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        fds.assign({{m_wake[0], POLLIN, 0}, {m_listen, POLLIN, 0}});
        whose.assign(2, {nullptr, false});
        for (auto& l : m_links) {
            if (l->client >= 0 && !l->clientClosed) {
                fds.push_back({l->client, POLLIN, 0});
                whose.emplace_back(l.get(), true);
            }
            if (l->server >= 0) {
                fds.push_back({l->server, POLLIN, 0});
                whose.emplace_back(l.get(), false);
            }
        }
        const int due = sendLate();
        // The lock is free during poll, so the test's calls do not wait on it.
        lock.unlock();
        ::poll(fds.data(), fds.size(), due >= 0 ? std::min(due, 200) : 200);
        lock.lock();
        // The non-blocking pipe lets the drain loop end once it is empty.
        if (fds[0].revents) {
            char drain[64];
            while (::read(m_wake[0], drain, sizeof drain) > 0) {
            }
        }
        if (fds[1].revents & POLLIN) accept();
        for (size_t i = 2; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            Link& l = *whose[i].first;
            // A read of 0 or an error ends the client side; it is no longer polled.
            if (whose[i].second) {
                const ssize_t n = ::recv(l.client, buffer, sizeof buffer, 0);
                if (n > 0) {
                    fromClient(l, buffer, size_t(n));
                    continue;
                }
                // the client is gone: the server learns it after what it held
                l.clientClosed = true;
                // While holding, the shutdown waits for release(), after the held bytes.
                if (l.hold != Link::Holding && l.server >= 0) ::shutdown(l.server, SHUT_WR);
            } else {
                // The server side may already have been closed earlier in this same round.
                if (l.server < 0) continue;
                const ssize_t n = ::recv(l.server, buffer, sizeof buffer, 0);
                if (n > 0) {
                    toClient(l, buffer, size_t(n));
                    continue;
                }
                ::close(l.server);
                l.server = -1;
                // Late pieces still due keep the client open until sendLate has sent them.
                if (!l.late.empty()) {
                    l.closeWhenSent = true;
                } else if (l.client >= 0) {
                    ::close(l.client);
                    l.client = -1;
                    l.clientClosed = true;
                }
                m_changed.notify_all();
            }
        }
    }
}

} // namespace qr::test
