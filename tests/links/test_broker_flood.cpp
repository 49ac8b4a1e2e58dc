// The built-in broker under a flood of input: clients that publish as fast
// as their sockets let them do not hold up the push tick, and a burst far
// larger than one read is taken whole and in order.
#include "BrokerTestKit.h"
#include "links/mqtt/Acks.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QScopeGuard>
#include <QTimer>

#include <atomic>
#include <map>
#include <ctime>
#include <thread>

namespace qr::test {
namespace {

using mqtt::PacketType;

// A publisher on a thread of its own with a blocking socket: logs in as the
// writer, then sends PUBLISH packets with rising values ("1", "2", ...) to
// its topic until told to stop; `last` is the last value sent.
class Flooder {
public:
    Flooder(quint16 port, const QString& topic)
    {
        m_thread = std::thread([this, port, topic] { run(port, topic); });
    }
    ~Flooder()
    {
        stop();
    }
    // The batch on its way is sent whole, so the event loop runs meanwhile.
    void stop()
    {
        m_stop = true;
        waitUntil([this] { return m_done.load(); }, 30000);
        if (m_thread.joinable()) m_thread.join();
    }
    std::atomic<bool> loggedIn{false};
    std::atomic<qint64> last{0};

private:
    void run(quint16 port, const QString& topic)
    {
        const auto done = qScopeGuard([this] { m_done = true; });
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return void(::close(fd));
        const QByteArray hello = RawClient::connectPacket(QStringLiteral("writer"), QStringLiteral("secret"), QStringLiteral("flood-") + topic);
        char ack[4];
        if (::send(fd, hello.constData(), size_t(hello.size()), MSG_NOSIGNAL) != hello.size() ||
            ::recv(fd, ack, sizeof ack, MSG_WAITALL) != 4 || ack[3] != 0)
            return void(::close(fd));
        loggedIn = true;
        const QByteArray t = topic.toUtf8();
        QByteArray batch;
        qint64 n = 0;
        while (!m_stop) {
            batch.clear();
            for (int i = 0; i < 100; ++i) mqtt::appendPublish(batch, t, 0, 0, QByteArray::number(++n));
            qsizetype sent = 0;
            while (sent < batch.size()) {
                const ssize_t w = ::send(fd, batch.constData() + sent, size_t(batch.size() - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (w > 0) sent += w;
                else if (errno == EAGAIN) std::this_thread::sleep_for(std::chrono::microseconds(200));
                else return void(::close(fd));
            }
            last = n;
        }
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
    }
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
};

class BrokerFloodTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig.user(QStringLiteral("writer"), QStringLiteral("secret"), true);
        for (int i = 0; i < 4; ++i) rig.variable(QStringLiteral("V%1").arg(i), QStringLiteral("0"));
        rig.start();
    }
    BrokerRig rig;
};

// Four clients flood the broker while a subscriber waits for its pushes:
// the push tick keeps its pace, and each pushed value of a variable is newer
// than the one before.
TEST_F(BrokerFloodTest, FloodDoesNotHoldUpThePush)
{
    RawClient sub(rig.port);
    ASSERT_EQ(sub.login(QStringLiteral("writer"), QStringLiteral("secret"), QStringLiteral("watcher")), 0);
    sub.send(mqtt::writeSubscribe(1, QStringLiteral("V0"), 0));
    ASSERT_TRUE(sub.next() && true);
    std::vector<std::unique_ptr<Flooder>> flood;
    for (int i = 0; i < 4; ++i) flood.push_back(std::make_unique<Flooder>(rig.port, QStringLiteral("V%1").arg(i)));
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(flood.begin(), flood.end(), [](const auto& f) { return f->loggedIn.load(); });
    }, 30000));

    // the pushes of V0 during 3 s of flood, with the time each arrived
    std::vector<std::pair<qint64, qint64>> pushes; // ms since the start, value
    QElapsedTimer t;
    t.start();
    waitUntil([&] {
        sub.framer.feed(sub.socket.readAll(), sub.queue);
        for (const mqtt::Packet& p : sub.queue)
            if (p.type() == PacketType::Publish) pushes.emplace_back(t.elapsed(), mqtt::readPublish(p)->payload.toLongLong());
        sub.queue.clear();
        return false;
    }, 3000);
    for (auto& f : flood) f->stop();

    // the tick runs every 100 ms; a loaded machine may stretch some turns
    ASSERT_GE(pushes.size(), 12u) << "pushes in 3 s of flood";
    qint64 longest = pushes.front().first;
    for (size_t i = 1; i < pushes.size(); ++i) {
        longest = std::max(longest, pushes[i].first - pushes[i - 1].first);
        EXPECT_GT(pushes[i].second, pushes[i - 1].second) << "push " << i;
    }
    EXPECT_LT(longest, 1000) << "longest time without a push (ms)";
    // every byte is taken: the last value of each publisher arrives
    for (int i = 0; i < 4; ++i) {
        const QString last = QString::number(flood[size_t(i)]->last.load());
        EXPECT_TRUE(waitUntil([&] { return rig.value(QStringLiteral("V%1").arg(i)) == last; }, 30000))
            << "V" << i << " is " << rig.value(QStringLiteral("V%1").arg(i)).toStdString() << ", last sent " << last.toStdString();
    }
}

// One write of 20,000 QoS 1 messages, many times what the broker reads at
// once, packets cut at every read: every one is acknowledged in order and
// the last value is stored.
TEST_F(BrokerFloodTest, BurstLargerThanAReadIsTakenInOrder)
{
    RawClient c(rig.port);
    ASSERT_EQ(c.login(QStringLiteral("writer"), QStringLiteral("secret")), 0);
    constexpr int Count = 20000;
    QByteArray burst;
    for (int i = 1; i <= Count; ++i) mqtt::appendPublish(burst, "V1", 1, quint16(i), QByteArray::number(i));
    c.send(burst + mqtt::writePingreq());
    int expected = 1;
    bool pong = false;
    waitUntil([&] {
        c.framer.feed(c.socket.readAll(), c.queue);
        for (const mqtt::Packet& p : c.queue) {
            if (p.type() == PacketType::Pingresp) pong = true;
            else if (p.type() == PacketType::Puback && expected <= Count && mqtt::readAck(p) == quint16(expected)) ++expected;
        }
        c.queue.clear();
        return pong;
    }, 60000);
    EXPECT_TRUE(pong);
    EXPECT_EQ(expected, Count + 1) << "PUBACKs in order";
    EXPECT_EQ(rig.value(QStringLiteral("V1")), QString::number(Count));
}

// A client that subscribes to 250 names one packet each, all at once, is
// answered every SUBACK and receives each of those variables.
TEST(BrokerSubscribeBurst, ManyNamesSubscribedAtOnce)
{
    BrokerRig rig;
    rig.user(QStringLiteral("writer"), QStringLiteral("secret"), true);
    for (int i = 0; i < 300; ++i) rig.variable(QStringLiteral("V%1").arg(i), QString::number(i));
    rig.start();
    RawClient c(rig.port);
    ASSERT_EQ(c.login(QStringLiteral("writer"), QStringLiteral("secret")), 0);
    QByteArray burst;
    for (int i = 0; i < 250; ++i) burst += mqtt::writeSubscribe(quint16(i + 1), QStringLiteral("V%1").arg(i), 0);
    c.send(burst);
    int acks = 0;
    waitUntil([&] {
        c.framer.feed(c.socket.readAll(), c.queue);
        for (const mqtt::Packet& p : c.queue) acks += p.type() == PacketType::Suback;
        c.queue.clear();
        return acks == 250 || c.socket.state() != QAbstractSocket::ConnectedState;
    }, 30000);
    ASSERT_EQ(acks, 250);
    ASSERT_EQ(rig.broker->sessions().size(), 1u);
    EXPECT_EQ(rig.broker->sessions().front()->records.size(), 250u);
}

// While every value changes at each tick, one client reads all along, one
// stops reading for two seconds and then takes what waited, and one holds
// only a few of the names: the pushes they share arrive whole, each value of
// a name newer than the one before, and each ends with the last values.
TEST(BrokerSharedPushes, EveryClientGetsEveryValueWholeAndInOrder)
{
    BrokerRig rig;
    rig.user(QStringLiteral("reader"), QStringLiteral("look"), false);
    const QString big(200, QLatin1Char('x'));
    constexpr int Variables = 300;
    rig.db.transaction();
    for (int i = 0; i < Variables; ++i) rig.variable(QStringLiteral("V%1").arg(i), big + QLatin1Char('0'));
    rig.db.commit();
    rig.start();
    struct Peer {
        std::unique_ptr<RawClient> client;
        std::map<QString, qint64> last; // topic -> last round received
        std::string fault;
        void take()
        {
            client->framer.feed(client->socket.readAll(), client->queue);
            for (const mqtt::Packet& p : client->queue) {
                if (p.type() != PacketType::Publish) continue;
                const std::optional<mqtt::PublishFields> f = mqtt::readPublish(p);
                if (!f || !f->payload.startsWith(QByteArray(200, 'x'))) {
                    fault = "a push that is not whole";
                    continue;
                }
                const qint64 round = f->payload.mid(200).toLongLong();
                const auto at = last.find(f->topic);
                if (at != last.end() && round <= at->second)
                    fault = QStringLiteral("%1: %2 after %3").arg(f->topic).arg(round).arg(at->second).toStdString();
                last[f->topic] = round;
            }
            client->queue.clear();
        }
    };
    std::vector<Peer> peers(3);
    const QStringList few{QStringLiteral("V3"), QStringLiteral("V150"), QStringLiteral("V299")};
    for (size_t i = 0; i < peers.size(); ++i) {
        peers[i].client = std::make_unique<RawClient>(rig.port);
        ASSERT_EQ(peers[i].client->login(QStringLiteral("reader"), QStringLiteral("look"), QStringLiteral("p%1").arg(i)), 0);
        if (i < 2) {
            peers[i].client->send(mqtt::writeSubscribe(1, QStringLiteral("#"), 0));
        } else {
            for (int k = 0; k < few.size(); ++k) peers[i].client->send(mqtt::writeSubscribe(quint16(k + 1), few[k], 0));
        }
    }
    RawClient& paused = *peers[1].client;
    paused.socket.setReadBufferSize(1); // Qt takes no more from the kernel
    int round = 0;
    QTimer change;
    QObject::connect(&change, &QTimer::timeout, [&] {
        if (round == 40) return;
        ++round;
        for (int i = 0; i < Variables; ++i) rig.set(QStringLiteral("V%1").arg(i), big + QString::number(round));
    });
    change.start(BuiltInBroker::PushIntervalMs / 2);
    qint64 held = 0; // what waited for the paused client at most
    waitUntil([&] {
        peers[0].take();
        peers[2].take();
        for (const auto& s : rig.broker->sessions())
            if (s->row.clientName == QStringLiteral("p1")) held = std::max(held, s->socket->bytesToWrite());
        return false;
    }, 2000);
    EXPECT_GT(held, 256 * 1024) << "bytes waiting for the paused client";
    paused.socket.setReadBufferSize(0);
    const auto complete = [&](Peer& p, int names) {
        p.take();
        return int(p.last.size()) == names && std::all_of(p.last.begin(), p.last.end(), [](const auto& e) { return e.second == 40; });
    };
    EXPECT_TRUE(waitUntil([&] { return complete(peers[0], Variables) & complete(peers[1], Variables) & complete(peers[2], 3); }, 60000));
    for (size_t i = 0; i < peers.size(); ++i) {
        EXPECT_EQ(peers[i].fault, "") << "client " << i;
        EXPECT_EQ(peers[i].last.size(), i < 2 ? size_t(Variables) : 3u) << "client " << i;
    }
    EXPECT_EQ(rig.broker->sessionCount(), 3);
}

// Twenty clients that subscribe to everything and never read, while every
// value changes at each tick: what waits for them piles up to several MiB
// each until their limit closes them, and meanwhile no turn of the main
// thread takes long. A timer of 5 ms marks the turns; what counts is the
// thread's CPU time between two of its firings, which the other programs of
// a loaded machine do not stretch. Such a turn is mostly the tick that
// pushes the same 400 KiB to each client: made once and shared, and handed
// to kernel send buffers that do not grow to megabytes each, it takes a few
// milliseconds (with a copy per client into its own buffer it took a second,
// and 0.15-0.4 s with chunks).
TEST(BrokerNonReaders, DoNotHoldTheMainThread)
{
    BrokerRig rig;
    rig.user(QStringLiteral("reader"), QStringLiteral("look"), false);
    const QString big(200, QLatin1Char('x'));
    rig.db.transaction();
    constexpr int Variables = 2000; // 400 KiB a tick for each client
    for (int i = 0; i < Variables; ++i) rig.variable(QStringLiteral("V%1").arg(i), big);
    rig.db.commit();
    rig.start();
    constexpr int Peers = 20;
    QList<QByteArray> hellos;
    for (int i = 0; i < Peers; ++i)
        hellos << RawClient::connectPacket(QStringLiteral("reader"), QStringLiteral("look"), QStringLiteral("stuck-%1").arg(i), 0) +
                      mqtt::writeSubscribe(1, QStringLiteral("#"), 0);
    NonReaders stuck(rig.port, hellos, 60);
    ASSERT_TRUE(stuck.started());
    const auto subscribed = [&] {
        int n = 0;
        for (const auto& s : rig.broker->sessions()) n += s->stage == broker::BrokerSession::Stage::LoggedIn && !s->records.empty();
        return n;
    };
    ASSERT_TRUE(waitUntil([&] { return subscribed() == Peers; }, 30000));

    // every value changes before each tick of the broker's own push timer
    int round = 0;
    QTimer change;
    QObject::connect(&change, &QTimer::timeout, [&] {
        ++round;
        for (int i = 0; i < Variables; ++i) rig.set(QStringLiteral("V%1").arg(i), big + QString::number(round));
    });
    change.start(BuiltInBroker::PushIntervalMs);
    const auto cpuMs = [] {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
    };
    double last = cpuMs(), longest = 0;
    qint64 mostHeld = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const double now = cpuMs();
        longest = std::max(longest, now - last);
        last = now;
        for (const auto& s : rig.broker->sessions()) mostHeld = std::max(mostHeld, s->socket->bytesToWrite());
    });
    probe.start(5);
    // until their limit has closed them all; the loop sleeps while it waits
    QEventLoop loop;
    QTimer done;
    QObject::connect(&done, &QTimer::timeout, [&] {
        if (rig.broker->sessionCount() == 0) loop.quit();
    });
    done.start(50);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(rig.broker->sessionCount(), 0);
    EXPECT_GT(mostHeld, 4 * 1024 * 1024) << "bytes waiting for one client";
    EXPECT_LT(longest, 100) << "longest turn of the main thread (CPU ms)";
}

} // namespace
} // namespace qr::test
