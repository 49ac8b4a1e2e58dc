/*
 * Runs one broker-bench client role per process: benchClientMain picks the role from argv[1], and
 * each role logs its connections in over loopback TCP, prints "ready", blocks on a line from
 * standard input, then drives its load and prints its figures on standard output. Timing uses
 * nowUs, which reads the monotonic clock, and CPU use comes from cpuUs. Framed reads go through
 * mqtt::PacketFramer and are used for CONNACK, SUBACK and the flood roles. The bulk counting roles
 * instead use PacketCount and drain, which read only fixed headers. Every socket is closed by the
 * role that opened it before it returns 0; error returns are small role-specific codes.
 */
#include "BenchClients.h"

#include "links/mqtt/Connect.h"
#include "links/mqtt/ControlPackets.h"
#include "links/mqtt/PacketFramer.h"
#include "links/mqtt/Publish.h"
#include "links/mqtt/Subscribe.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

namespace qr::bench {

namespace {

// Microseconds on CLOCK_MONOTONIC, so stamps made by the publisher process can be subtracted in
// the subscriber process; e.g. tv_sec 2 and tv_nsec 3,500,000 give 2,003,500.
qint64 nowUs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int connectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
    return fd;
}

// Loops because send may take only part of the buffer; EINTR retries, and MSG_NOSIGNAL turns a
// peer that has closed into an error return instead of a SIGPIPE.
bool sendAll(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype n = bytes.size();
    while (n > 0) {
        const ssize_t w = ::send(fd, p, size_t(n), MSG_NOSIGNAL);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= w;
    }
    return true;
}

// Reads until a packet of that type arrives (true) or the connection ends.
bool awaitPacket(int fd, mqtt::PacketFramer& framer, mqtt::PacketType type)
{
    std::vector<mqtt::Packet> packets;
    char buf[65536];
    while (true) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // The framer appends only whole packets to the vector and keeps a partial one for the next
        // recv; packets of other types are dropped, and clearing keeps the vector from growing.
        framer.feed(QByteArrayView(buf, n), packets);
        for (const mqtt::Packet& p : packets)
            if (p.type() == type) return true;
        packets.clear();
    }
}

// Connects, sends CONNECT and returns the descriptor once any CONNACK arrives, without looking at
// its return code; the caller's framer is used so it keeps framing the same stream afterwards.
int login(quint16 port, const QString& clientId, const QString& user, const QString& password, mqtt::PacketFramer& framer)
{
    const int fd = connectTo(port);
    if (fd < 0) return -1;
    mqtt::ConnectFields f;
    f.clientId = clientId;
    // A keep-alive of 0 asks the broker for no keep-alive timeout, so these idle or busy
    // connections need no PINGREQ of their own.
    f.keepAlive = 0;
    if (!user.isEmpty()) {
        f.userName = user;
        f.password = password;
    }
    if (!sendAll(fd, mqtt::writeConnect(f)) || !awaitPacket(fd, framer, mqtt::PacketType::Connack)) return -1;
    return fd;
}

int publisher(quint16 port, const QString& topic, const QString& user, const QString& password)
{
    mqtt::PacketFramer framer;
    const int fd = login(port, QStringLiteral("flood-pub-") + topic, user, password, framer);
    if (fd < 0) return 2;
    // little waits in the kernel, so the publisher sends about as fast as
    // the broker takes and its PINGRESP follows the flood closely
    const int sendBuffer = 65536;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    // The parent waits for this line before sending the start line, so the login time is not
    // measured.
    std::printf("ready\n");
    std::fflush(stdout);
    std::string go;
    std::getline(std::cin, go);
    // "go 500" gives substr(3) = "500", which is 500 ms; a line of 3 characters or fewer gives 0,
    // and then the send loop never runs.
    const qint64 ms = go.size() > 3 ? std::stoll(go.substr(3)) : 0;
    const QByteArray topicUtf8 = topic.toUtf8();
    const qint64 start = nowUs();
    qint64 count = 0, last = 0;
    QByteArray batch;
    while (nowUs() - start < ms * 1000) {
        batch.clear();
        // Fifty publishes share one sendAll to cut system calls. Each payload is the time it was
        // built at, and last ends as the payload of the final message sent.
        for (int i = 0; i < 50; ++i) {
            last = nowUs();
            mqtt::appendPublish(batch, topicUtf8, 0, 0, QByteArray::number(last));
        }
        // Exit codes separate the stages: 2 for login, 3 for a failed send, 4 for a failed PINGREQ
        // or PINGRESP.
        if (!sendAll(fd, batch)) return 3;
        count += 50;
    }
    if (!sendAll(fd, mqtt::writePingreq()) || !awaitPacket(fd, framer, mqtt::PacketType::Pingresp)) return 4;
    const qint64 end = nowUs();
    // The payload of the last message is printed so the parent can tell the subscriber which value
    // ends this topic.
    std::printf("%lld %lld %lld %lld\n", count, start, end, last);
    sendAll(fd, mqtt::writeDisconnect());
    ::close(fd);
    return 0;
}

// Milliseconds, counted in 1 ms buckets.
struct Histogram {
    // Bucket i counts values from i ms up to just under i+1 ms; e.g. 2,499 us goes into bucket 2.
    // Negatives land in bucket 0 and anything of 120 s or more lands in the last bucket.
    std::vector<qint64> buckets = std::vector<qint64>(120001, 0);
    qint64 n = 0;
    void add(qint64 us)
    {
        ++buckets[size_t(std::clamp<qint64>(us / 1000, 0, 120000))];
        ++n;
    }
    // Returns the first bucket where the running count passes n*q. With n = 200 and q = 0.99, want
    // is 198, so the result is the bucket holding the 199th smallest value. It returns -1 when
    // nothing was added.
    qint64 at(double q) const
    {
        if (n == 0) return -1;
        const qint64 want = qint64(double(n) * q);
        qint64 seen = 0;
        for (size_t i = 0; i < buckets.size(); ++i)
            if ((seen += buckets[i]) > want) return qint64(i);
        return 120000;
    }
    // The highest non-empty bucket, scanned downward; -1 when the histogram is empty.
    qint64 max() const
    {
        for (size_t i = buckets.size(); i-- > 0;)
            if (buckets[i]) return qint64(i);
        return -1;
    }
};

int subscriber(quint16 port, const QString& clientId, const QString& user, const QString& password)
{
    mqtt::PacketFramer framer;
    const int fd = login(port, clientId, user, password, framer);
    if (fd < 0) return 2;
    // Uses packet identifier 1 for the "#" filter and waits for the SUBACK, so "ready" is printed
    // only once the subscription stands.
    if (!sendAll(fd, mqtt::writeSubscribe(1, QStringLiteral("#"), 0)) || !awaitPacket(fd, framer, mqtt::PacketType::Suback)) return 3;
    std::printf("ready\n");
    std::fflush(stdout);
    // lastPayload is the newest send time received on a topic, lastArrival is when it came, and
    // expected is the final payload named on standard input (-1 until a line names it).
    struct Topic {
        qint64 lastPayload = 0, lastArrival = 0, expected = -1;
    };
    QHash<QByteArray, Topic> topics;
    Histogram latency, gaps;
    qint64 count = 0, stopAt = 0;
    bool ended = false;
    std::string input;
    std::vector<mqtt::Packet> packets;
    // 256 KiB, static so it does not sit on the stack; it serves both standard-input reads and
    // socket reads.
    static char buf[262144];
    // Only topics given an expected value are checked, so an empty map, or one with no lines read
    // yet, counts as complete.
    const auto complete = [&] {
        for (const Topic& t : topics)
            if (t.expected >= 0 && t.lastPayload < t.expected) return false;
        return true;
    };
    // Stopping needs "end" (or the end of standard input) first, and then either every named topic
    // reaching its value or the 30 s deadline.
    while (!(ended && (complete() || nowUs() > stopAt))) {
        // Once ended, standard input is no longer watched (events 0), so its closed end does not
        // wake the loop for reading.
        pollfd fds[2] = {{fd, POLLIN, 0}, {0, ended ? short(0) : short(POLLIN), 0}};
        // The 100 ms timeout lets the deadline be rechecked while no traffic arrives.
        if (::poll(fds, 2, 100) < 0 && errno != EINTR) return 4;
        if (fds[1].revents) {
            const ssize_t n = ::read(0, buf, sizeof buf);
            if (n <= 0) ended = true;
            else input.append(buf, size_t(n));
            size_t nl;
            // Splits complete lines; a partial line stays in input until its newline arrives in a
            // later read.
            while ((nl = input.find('\n')) != std::string::npos) {
                const std::string line = input.substr(0, nl);
                input.erase(0, nl + 1);
                if (line == "end") ended = true;
                const size_t sp = line.find(' ');
                // A line "TOPIC N" sets that topic's target. "end" has no space, so it sets
                // nothing.
                if (sp != std::string::npos) topics[QByteArray::fromStdString(line.substr(0, sp))].expected = std::stoll(line.substr(sp + 1));
            }
            // The 30 s limit is counted from when the end was seen, not from the start of the
            // flood.
            if (ended) stopAt = nowUs() + 30000000;
        }
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        // The broker closing or failing ends the loop, but the figures gathered so far are still
        // printed.
        if (n <= 0) break;
        const qint64 now = nowUs();
        framer.feed(QByteArrayView(buf, n), packets);
        for (const mqtt::Packet& p : packets) {
            if (p.type() != mqtt::PacketType::Publish) continue;
            ++count;
            // topic length, topic, payload (QoS 0: no identifier)
            const QByteArray& b = p.body;
            if (b.size() < 2) continue;
            // The topic length is two big-endian bytes; e.g. 0x00 0x05 means the topic is b[2..7)
            // and the payload starts at b[7].
            const int len = (quint8(b[0]) << 8) | quint8(b[1]);
            bool ok = false;
            const qint64 sent = b.mid(2 + len).toLongLong(&ok);
            if (!ok || sent <= 0) continue; // a value from before the flood
            Topic& t = topics[b.mid(2, len)];
            latency.add(now - sent);
            // The first arrival on a topic has no earlier one, so it adds no gap.
            if (t.lastArrival > 0) gaps.add(now - t.lastArrival);
            t.lastArrival = now;
            t.lastPayload = sent;
        }
        packets.clear();
    }
    // A histogram with no samples prints -1 for its percentile and maximum.
    std::printf("%lld %lld %lld %lld %lld %lld\n", count, latency.at(0.5), latency.at(0.99), latency.max(), gaps.at(0.99), gaps.max());
    for (auto it = topics.cbegin(); it != topics.cend(); ++it)
        std::printf("%s %lld %lld\n", it.key().constData(), it->lastPayload, it->lastArrival);
    ::close(fd);
    return 0;
}

// SESSIONS connections each send FILTERS SUBSCRIBE packets of one filter,
// "V" + a number of their own, all at once, and wait for every SUBACK.
int subscribeStorm(quint16 port, const QString& user, const QString& password, int sessions, int filters, int perPacket)
{
    // At least one filter per packet, so the loop step below is never zero and the ceiling
    // division never divides by zero.
    perPacket = std::max(1, perPacket);
    std::vector<int> fds;
    // One framer per connection, since each TCP stream has to be framed on its own.
    std::vector<mqtt::PacketFramer> framers(static_cast<size_t>(sessions));
    for (int k = 0; k < sessions; ++k) {
        const int fd = login(port, QStringLiteral("storm-%1").arg(k), user, password, framers[size_t(k)]);
        if (fd < 0) return 2;
        fds.push_back(fd);
    }
    std::printf("ready\n");
    std::fflush(stdout);
    std::string go;
    std::getline(std::cin, go);
    const qint64 start = nowUs();
    for (int k = 0; k < sessions; ++k) {
        QByteArray all;
        for (int j = 0; j < filters; j += perPacket) {
            // Packet identifiers run 1, 2, … within each session. With FILTERS 5 and PER_PACKET 2,
            // j = 0, 2, 4 gives ids 1, 2, 3 holding filters {0,1}, {2,3}, {4}. Session 1 names
            // them V5 to V9, so no two sessions share a filter.
            mqtt::SubscribeFields f{quint16(j / perPacket + 1), {}};
            for (int i = j; i < std::min(filters, j + perPacket); ++i) f.filters.push_back({QStringLiteral("V%1").arg(k * filters + i), 0});
            // A session's SUBSCRIBE packets are concatenated and sent in one sendAll, so they
            // reach the broker back to back.
            all += mqtt::writeSubscribe(f);
        }
        if (!sendAll(fds[size_t(k)], all)) return 3;
    }
    // The number of SUBSCRIBE packets, rounded up; e.g. 5 filters at 2 per packet give 3.
    const int subscribes = (filters + perPacket - 1) / perPacket;
    std::vector<mqtt::Packet> packets;
    char buf[65536];
    // Sessions are waited on in order with blocking recv. SUBACKs for later sessions wait in their
    // kernel buffers, so the time printed ends with the last one read.
    for (int k = 0; k < sessions; ++k) {
        int acks = 0;
        while (acks < subscribes) {
            const ssize_t n = ::recv(fds[size_t(k)], buf, sizeof buf, 0);
            if (n <= 0) return 4;
            framers[size_t(k)].feed(QByteArrayView(buf, n), packets);
            // The bool comparison adds 1 for each SUBACK and 0 for anything else.
            for (const mqtt::Packet& p : packets) acks += p.type() == mqtt::PacketType::Suback;
            packets.clear();
        }
    }
    std::printf("%lld\n", nowUs() - start);
    for (int fd : fds) ::close(fd);
    return 0;
}

// The same n always yields the same client id and user name, so the second round logs in the
// clients the first round made known.
QByteArray loginPacket(int n)
{
    mqtt::ConnectFields f;
    f.clientId = QStringLiteral("bench-login-%1").arg(n);
    f.keepAlive = 0;
    f.userName = QStringLiteral("user%1").arg(n);
    f.password = QStringLiteral("secret");
    return mqtt::writeConnect(f);
}

// Waits (poll) until the CONNACK of a non-blocking socket is read; its
// return code, or -1 when the connection ended or 60 s passed.
int awaitConnack(int fd, mqtt::PacketFramer& framer)
{
    std::vector<mqtt::Packet> packets;
    char buf[4096];
    // A 60 s limit in total; the 1 s poll below lets it be rechecked while nothing arrives.
    const qint64 deadline = nowUs() + 60000000;
    while (nowUs() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) < 0 && errno != EINTR) return -1;
        if (!p.revents) continue;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        // On a non-blocking socket a wake-up may find nothing to read, and EAGAIN then just waits
        // again.
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return -1;
        framer.feed(QByteArrayView(buf, n), packets);
        // Only the first packet framed is looked at. Byte 1 of a CONNACK body is its return code,
        // 0 when accepted; any other first packet gives -1.
        if (!packets.empty()) return packets.front().type() == mqtt::PacketType::Connack && packets.front().body.size() >= 2
                                          ? quint8(packets.front().body[1])
                                          : -1;
    }
    return -1;
}

// A non-blocking connection whose connect has completed; -1 on failure.
int openNonBlocking(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // EINPROGRESS is the normal result of a non-blocking connect; the connection finishes in the
    // background.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    pollfd p{fd, POLLOUT, 0};
    int error = 0;
    socklen_t len = sizeof error;
    // The socket turning writable within 30 s, with SO_ERROR 0, is what shows the connect
    // succeeded.
    if (::poll(&p, 1, 30000) != 1 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends DISCONNECT and closes without checking whether the send went through.
void leave(int fd)
{
    sendAll(fd, mqtt::writeDisconnect());
    ::close(fd);
}

// COUNT known clients "user<n>" log in, BATCH at once, and leave; then
// "ready" and, after a line on standard input, they log in again one after
// another, each leaving at once or (KEEP 1) staying connected; the second
// round's microseconds are printed, and the kept connections are closed
// after another line.
int loginRounds(quint16 port, int count, int batch, bool keep)
{
    // With COUNT 10 and BATCH 4 the groups start at 0, 4 and 8, holding 4, 4 and 2 clients.
    for (int from = 0; from < count; from += batch) {
        std::vector<int> fds;
        std::vector<mqtt::PacketFramer> framers(size_t(std::min(batch, count - from)));
        // Every socket of a group connects and sends its CONNECT before any CONNACK is awaited, so
        // the broker handles the group at once.
        for (int n = from; n < std::min(count, from + batch); ++n) {
            const int fd = openNonBlocking(port);
            if (fd < 0 || !sendAll(fd, loginPacket(n))) return 2;
            fds.push_back(fd);
        }
        // Any CONNACK that is missing or not 0 aborts with code 3.
        for (size_t i = 0; i < fds.size(); ++i)
            if (awaitConnack(fds[i], framers[i]) != 0) return 3;
        for (int fd : fds) leave(fd);
    }
    std::printf("ready\n");
    std::fflush(stdout);
    std::string go;
    std::getline(std::cin, go);
    std::vector<int> kept;
    // The time covers connecting, CONNECT, CONNACK and (without KEEP) DISCONNECT, done for one
    // client after another.
    const qint64 start = nowUs();
    for (int n = 0; n < count; ++n) {
        mqtt::PacketFramer framer;
        const int fd = openNonBlocking(port);
        if (fd < 0 || !sendAll(fd, loginPacket(n))) return 4;
        if (awaitConnack(fd, framer) != 0) return 5;
        // Kept connections stay open until the next line on standard input.
        if (keep) kept.push_back(fd);
        else leave(fd);
    }
    std::printf("%lld\n", nowUs() - start);
    std::fflush(stdout);
    std::getline(std::cin, go);
    for (int fd : kept) leave(fd);
    return 0;
}

// The CPU (user + system) this process has used, in microseconds.
qint64 cpuUs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // Seconds and microsecond fields are summed separately; e.g. 1 s + 400,000 us of user time and
    // 0 s + 700,000 us of system time give 2,100,000.
    return qint64(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000 + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
}

// Adds O_NONBLOCK while keeping the descriptor's other flags.
void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Counts the packets of a byte stream by type from their fixed headers
// alone: a packet's body is skipped, never copied, so a chunk of many
// packets costs a few steps per packet.
struct PacketCount {
    // Counts MQTT control packet types 3 (PUBLISH), 9 (SUBACK) and 13 (PINGRESP); other types are
    // skipped uncounted.
    qint64 publishes = 0, subacks = 0, pingresps = 0;
    qint64 skip = 0; // bytes of the current packet's body not seen yet
    // One type byte and up to four bytes of remaining length.
    quint8 head[5] = {};
    int headLength = 0;

    // false on a header no broker sends (a length of more than 4 bytes)
    bool feed(const char* p, size_t n)
    {
        size_t i = 0;
        while (i < n) {
            // A body that runs past the end of this chunk is skipped across later calls through
            // skip.
            if (skip > 0) {
                const size_t take = std::min(size_t(skip), n - i);
                skip -= qint64(take);
                i += take;
                continue;
            }
            head[headLength++] = quint8(p[i++]);
            // A length byte with its high bit set is followed by another, and at least one length
            // byte is always needed.
            if (headLength < 2 || (head[headLength - 1] & 0x80)) {
                if (headLength == 5) return false;
                continue;
            }
            qint64 length = 0;
            // The length is base 128 with the least significant group first; e.g. 0xC1 0x02 gives
            // (2 << 7) | 0x41 = 321.
            for (int k = headLength - 1; k >= 1; --k) length = (length << 7) | (head[k] & 0x7F);
            switch (head[0] >> 4) {
            case 3: ++publishes; break;
            case 9: ++subacks; break;
            case 13: ++pingresps; break;
            default: break;
            }
            // A body of length 0, such as a PINGRESP's, leaves skip at 0, so the next byte starts
            // a new header.
            skip = length;
            headLength = 0;
        }
        return true;
    }
};

// Reads what a non-blocking socket holds into the count, in chunks of the
// buffer's size; the bytes read, or -1 when the connection ended or failed.
qint64 drain(int fd, PacketCount& count)
{
    // 256 KiB, static and shared by every call and every connection.
    static char buf[1 << 18];
    qint64 total = 0;
    while (true) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        // EAGAIN means the kernel buffer is empty, so the bytes read so far are returned.
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? total : -1;
        // A closed peer or an invalid header both give -1.
        if (n == 0 || !count.feed(buf, size_t(n))) return -1;
        total += n;
        // A read shorter than the buffer means the socket held no more, which saves a recv that
        // would return EAGAIN.
        if (size_t(n) < sizeof buf) return total;
    }
}

// CONNECTIONS connections send their rounds of QoS 0 messages, made
// beforehand, all at once, then wait for the PINGRESP behind them.
int publishBurst(quint16 port, const QString& user, const QString& password, int connections, int topics, int rounds)
{
    std::vector<int> fds;
    std::vector<QByteArray> out(static_cast<size_t>(connections));
    for (int c = 0; c < connections; ++c) {
        mqtt::PacketFramer framer;
        // Login runs in blocking mode; only the burst afterwards uses non-blocking sends.
        const int fd = login(port, QStringLiteral("burst-%1").arg(c), user, password, framer);
        if (fd < 0) return 2;
        setNonBlocking(fd);
        fds.push_back(fd);
        std::vector<QByteArray> names;
        for (int t = 0; t < topics; ++t) names.push_back("V" + QByteArray::number(c * topics + t));
        QByteArray& bytes = out[size_t(c)];
        for (int r = 0; r < rounds; ++r)
            for (int t = 0; t < topics; ++t) mqtt::appendPublish(bytes, names[size_t(t)], 0, 0, QByteArray::number(qint64(r) * topics + t + 1));
        bytes += mqtt::writePingreq();
    }
    std::printf("ready\n");
    std::fflush(stdout);
    std::string go;
    std::getline(std::cin, go);
    const qint64 cpu0 = cpuUs();
    const qint64 start = nowUs();
    // How many bytes of each connection's prepared stream have been sent so far.
    std::vector<qsizetype> sent(static_cast<size_t>(connections), 0);
    std::vector<PacketCount> in(static_cast<size_t>(connections));
    std::vector<pollfd> polls(static_cast<size_t>(connections));
    int waiting = connections;
    qint64 end = 0;
    while (waiting > 0) {
        for (int c = 0; c < connections; ++c) {
            const bool more = sent[size_t(c)] < out[size_t(c)].size();
            // A descriptor of -1 makes poll skip a connection once its PINGRESP is in. POLLOUT is
            // asked for only while bytes are left to send.
            polls[size_t(c)] = {in[size_t(c)].pingresps > 0 ? -1 : fds[size_t(c)], short(POLLIN | (more ? POLLOUT : 0)), 0};
        }
        const int ready = ::poll(polls.data(), polls.size(), 1000);
        if (ready < 0 && errno != EINTR) return 3;
        // The whole burst may take at most 300 s; past that the role exits with 4.
        if (nowUs() - start > 300000000) return 4;
        for (int c = 0; c < connections; ++c) {
            const short r = polls[size_t(c)].revents;
            const int fd = fds[size_t(c)];
            const QByteArray& bytes = out[size_t(c)];
            qsizetype& at = sent[size_t(c)];
            if (r & POLLOUT) {
                while (at < bytes.size()) {
                    // At most 1 MiB per send call.
                    const ssize_t w = ::send(fd, bytes.constData() + at, size_t(std::min<qsizetype>(bytes.size() - at, 1 << 20)), MSG_NOSIGNAL);
                    if (w < 0 && errno == EINTR) continue;
                    // A full kernel buffer stops sending on this connection until poll reports
                    // POLLOUT again.
                    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
                    if (w <= 0) return 5;
                    at += w;
                }
            }
            if (r & (POLLIN | POLLHUP | POLLERR)) {
                if (drain(fd, in[size_t(c)]) < 0) return 6;
                // Counted once per connection, because the next pass gives it fd -1 and so no more
                // revents; end ends as the time of the last PINGRESP.
                if (in[size_t(c)].pingresps > 0) {
                    --waiting;
                    end = nowUs();
                }
            }
        }
    }
    std::printf("%lld %lld %lld\n", start, end, cpuUs() - cpu0);
    std::fflush(stdout);
    for (int fd : fds) leave(fd);
    return 0;
}

// SESSIONS subscribers of "#" count what they receive until each has
// EXPECTED PUBLISH packets, and 300 ms longer.
int countSubscribers(quint16 port, const QString& user, const QString& password, int sessions, qint64 expected)
{
    std::vector<int> fds;
    std::vector<PacketCount> counts(static_cast<size_t>(sessions));
    for (int k = 0; k < sessions; ++k) {
        mqtt::PacketFramer framer;
        const int fd = login(port, QStringLiteral("counter-%1").arg(k), user, password, framer);
        // The SUBACK is not awaited here; after the switch to non-blocking mode it is counted by
        // PacketCount below.
        if (fd < 0 || !sendAll(fd, mqtt::writeSubscribe(1, QStringLiteral("#"), 0))) return 2;
        setNonBlocking(fd);
        fds.push_back(fd);
    }
    // One more poll entry watches standard input as the stop signal.
    std::vector<pollfd> polls(static_cast<size_t>(sessions) + 1);
    for (int k = 0; k < sessions; ++k) polls[size_t(k)] = {fds[size_t(k)], POLLIN, 0};
    polls.back() = {0, POLLIN, 0};
    // the SUBACKs (a PUBLISH behind one is counted)
    for (int k = 0; k < sessions; ++k) {
        while (counts[size_t(k)].subacks == 0) {
            pollfd p{fds[size_t(k)], POLLIN, 0};
            // Waits up to 60 s for each poll; a timeout or failure gives exit code 3.
            if (::poll(&p, 1, 60000) != 1 || drain(fds[size_t(k)], counts[size_t(k)]) < 0) return 3;
        }
    }
    std::printf("ready\n");
    std::fflush(stdout);
    const qint64 cpu0 = cpuUs();
    // done stays -1 until every session has EXPECTED; last is when data last arrived.
    qint64 done = -1, last = nowUs();
    const auto complete = [&] {
        for (const PacketCount& c : counts)
            if (c.publishes < expected) return false;
        return true;
    };
    while (true) {
        const qint64 now = nowUs();
        if (done < 0 && complete()) done = now;
        // After completion it counts 300 ms longer; before it, it gives up after 120 s with no
        // data.
        if (done >= 0 ? now - done > 300000 : now - last > 120000000) break;
        // A 50 ms timeout lets both limits be rechecked while the sockets are quiet.
        const int ready = ::poll(polls.data(), polls.size(), 50);
        if (ready < 0 && errno != EINTR) return 4;
        if (ready <= 0) continue;
        if (polls.back().revents) break; // told to stop
        qint64 bytes = 0;
        for (int k = 0; k < sessions; ++k) {
            if (!polls[size_t(k)].revents) continue;
            const qint64 n = drain(fds[size_t(k)], counts[size_t(k)]);
            if (n < 0) return 5;
            bytes += n;
            last = nowUs();
        }
        if (done < 0 && complete()) done = nowUs();
        // a broker that sends each message by itself would wake the counter
        // for every one of them, making it cost about what the broker does;
        // after a small read it lets a millisecond's worth gather in the
        // kernel (far less than its buffer) and reads that in one go
        else if (done < 0 && bytes < 65536) {
            const timespec pause{0, 1000000};
            ::nanosleep(&pause, nullptr);
        }
    }
    qint64 total = 0;
    for (const PacketCount& c : counts) total += c.publishes;
    // TOTAL includes any PUBLISH beyond EXPECTED that came within the extra 300 ms.
    std::printf("%lld %lld %lld\n", done, total, cpuUs() - cpu0);
    std::fflush(stdout);
    for (int fd : fds) leave(fd);
    return 0;
}

} // namespace

// argv[1] is the role and argv[2] the port; the meaning of argv[3..] depends on the role. Returns
// -1 on fewer than 6 arguments, an unknown role, or too few for that role.
int benchClientMain(int argc, char** argv)
{
    if (argc < 6) return -1;
    const QString role = QString::fromUtf8(argv[1]);
    // atoi yields 0 for text that is not a number.
    const quint16 port = quint16(std::atoi(argv[2]));
    const QString a = QString::fromUtf8(argv[3]), user = QString::fromUtf8(argv[4]), password = QString::fromUtf8(argv[5]);
    if (role == QLatin1String("--flood-publisher")) return publisher(port, a, user, password);
    if (role == QLatin1String("--flood-subscriber")) return subscriber(port, a, user, password);
    if (role == QLatin1String("--login-rounds"))
        return loginRounds(port, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]) != 0);
    if (role == QLatin1String("--publish-burst") && argc >= 8)
        return publishBurst(port, QString::fromUtf8(argv[3]), QString::fromUtf8(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]),
                            std::atoi(argv[7]));
    if (role == QLatin1String("--count-subscribers") && argc >= 7)
        return countSubscribers(port, QString::fromUtf8(argv[3]), QString::fromUtf8(argv[4]), std::atoi(argv[5]), std::atoll(argv[6]));
    if (role == QLatin1String("--subscribe-storm") && argc >= 7)
        return subscribeStorm(port, QString::fromUtf8(argv[3]), QString::fromUtf8(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]),
                              argc >= 8 ? std::atoi(argv[7]) : 1);
    return -1;
}

} // namespace qr::bench
