// The built-in broker with a client that speaks exact bytes: logins and
// their CONNACK codes, PUBLISH ingest with and without write rights,
// subscriptions and the push, the QoS exchanges, the keep-alive, the
// ClientList rows, and bad input that closes one session while the others
// are served on.
#include "BrokerTestKit.h"
#include "HeapInUse.h"
#include "peers/HeldFile.h"
#include "links/broker/FilterMatch.h"
#include "platform/Clock.h"
#include "platform/PasswordHash.h"
#include "platform/StoredHashes.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>

#include <sys/resource.h>

namespace qr::test {
namespace {

using mqtt::PacketType;

TEST(BrokerFilterMatch, FollowsMqtt311)
{
    struct Case {
        const char* filter;
        const char* topic;
        bool match;
    } cases[] = {
        {"#", "a", true},           {"#", "a/b/c", true},       {"a/#", "a", true},         {"a/#", "a/b/c", true},
        {"a/#", "ab", false},       {"a/+", "a/b", true},       {"a/+", "a/b/c", false},    {"a/+", "a", false},
        {"+/b", "a/b", true},       {"+", "a", true},           {"+", "a/b", false},        {"a/b", "a/b", true},
        {"a/b", "a/bc", false},     {"a", "A", false},          {"+/+", "/b", true},        {"#", "$SYS/x", false},
        {"a/+/c", "a//c", true},    {"Tank", "Tank", true},     {"Tank", "TankLevel", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(broker::topicMatches(QString::fromLatin1(c.filter), QString::fromLatin1(c.topic)), c.match) << c.filter << " " << c.topic;
    for (const char* bad : {"", "a#", "a/#/b", "a+", "+a/b", "#/"})
        EXPECT_FALSE(broker::validTopicFilter(QString::fromLatin1(bad))) << bad;
    for (const char* good : {"#", "+", "a/+/c", "a/#", "/", "a//b"})
        EXPECT_TRUE(broker::validTopicFilter(QString::fromLatin1(good))) << good;
}

class BrokerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig.user(QStringLiteral("writer"), QStringLiteral("secret"), true);
        rig.user(QStringLiteral("reader"), QStringLiteral(" look "), false);
        rig.variable(QStringLiteral("Tank"), QStringLiteral("10"), QStringLiteral("plant/tank"));
        rig.variable(QStringLiteral("Pump"), QStringLiteral("0"));
        rig.variable(QStringLiteral("Fixed"), QStringLiteral("5"), {}, true);
    }
    void start(BuiltInBroker::Limits limits = {}) { rig.start(nullptr, nullptr, limits); }

    // A logged-in raw client subscribed to one filter.
    std::unique_ptr<RawClient> subscriber(const QString& filter, int qos = 0, const QString& user = QStringLiteral("reader"),
                                          const QString& password = QStringLiteral("look"))
    {
        auto c = std::make_unique<RawClient>(rig.port);
        EXPECT_EQ(c->login(user, password, QStringLiteral("sub-%1").arg(++clients)), 0);
        c->send(mqtt::writeSubscribe(7, filter, qos));
        const std::optional<mqtt::Packet> ack = c->next();
        EXPECT_TRUE(ack && ack->type() == PacketType::Suback);
        return c;
    }

    BrokerRig rig;
    int clients = 0;
};

TEST_F(BrokerTest, LoginsAreAnsweredWithTheirReturnCodes)
{
    rig.user(QStringLiteral(""), QStringLiteral(""), false); // a row with an empty name matches no anonymous login
    rig.user(QStringLiteral("jörg"), QStringLiteral("pass"), false);
    start();
    struct Case {
        QString user, password, clientId;
        int level;
        int code;
        QHostAddress from; // every refusal counts toward its address's limit of five
    } cases[] = {
        {QStringLiteral("writer"), QStringLiteral("secret"), QStringLiteral("a"), 4, 0},
        {QStringLiteral("reader"), QStringLiteral("look"), QStringLiteral("b"), 3, 0}, // MQTT 3.1, passwords trimmed
        {QStringLiteral("JÖRG"), QStringLiteral("pass"), QStringLiteral("g"), 4, 0}, // the case of every letter ignored
        {QStringLiteral("writer"), QStringLiteral("secret"), QStringLiteral("c"), 2, 1, QHostAddress(QStringLiteral("127.0.0.5"))},
        {QStringLiteral("writer"), QStringLiteral("secret"), QStringLiteral("c"), 5, 1, QHostAddress(QStringLiteral("127.0.0.5"))},
        {QStringLiteral("writer"), QStringLiteral("secret"), QString(24, QLatin1Char('x')), 4, 2, QHostAddress(QStringLiteral("127.0.0.5"))},
        {QStringLiteral("writer"), QStringLiteral("secret"), QString(23, QLatin1Char('x')), 4, 0},
        {QStringLiteral("writer"), QStringLiteral("wrong"), QStringLiteral("d"), 4, 5},
        {QStringLiteral("writer"), QString(), QStringLiteral("d"), 4, 5},
        {QStringLiteral("nobody"), QStringLiteral("secret"), QStringLiteral("e"), 4, 4},
        {QString(), QString(), QStringLiteral("f"), 4, 5}, // anonymous: the empty name's row, no password
    };
    for (const Case& c : cases) {
        RawClient client(rig.port, c.from);
        client.send(RawClient::connectPacket(c.user, c.password, c.clientId, 60, c.level));
        const std::optional<mqtt::Packet> p = client.next();
        ASSERT_TRUE(p && p->type() == PacketType::Connack) << c.user.toStdString() << " level " << c.level;
        EXPECT_EQ(mqtt::readConnack(*p)->returnCode, c.code) << c.user.toStdString() << " level " << c.level;
        if (c.code != 0) EXPECT_TRUE(client.closed()) << c.user.toStdString();
        if (c.code == 4)
            EXPECT_TRUE(waitUntil([&] { return rig.notices->shown.join('\n').contains(QStringLiteral("Account nobody\r\nIs Rejected By Quantrove")); }));
    }
    // a plain password matched once and is stored as a hash since
    QSqlQuery q(rig.db);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT UserPassword FROM TagUser WHERE UserName = 'writer'")) && q.next());
    EXPECT_TRUE(PasswordHash::isHash(q.value(0).toString()));
    // (from another address: the refusals above block this one for a minute)
    RawClient again(rig.port, QHostAddress(QStringLiteral("127.0.0.3")));
    EXPECT_EQ(again.login(QStringLiteral("writer"), QStringLiteral("secret")), 0);
    EXPECT_TRUE(waitUntil([&] { return rig.notices->shown.join('\n').contains(QStringLiteral("Welcome to edge\r\nto writer")); }));
    EXPECT_FALSE(brokerLogText().contains(QStringLiteral("secret"))) << "no password in the log";
}

// Five refused logins within a minute from one address: for the next minute
// that address is refused at once, whatever the password; others are served.
TEST_F(BrokerTest, AddressRefusedTooOftenWaitsAMinute)
{
    start();
    ManualClock clock;
    Clock::install(&clock);
    const auto restore = qScopeGuard([] { Clock::install(nullptr); });
    const QHostAddress guesser(QStringLiteral("127.0.0.2"));
    const auto login = [&](const QString& user, const QString& password, const QHostAddress& from) {
        RawClient c(rig.port, from);
        return c.login(user, password);
    };
    for (const QString& password : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
        EXPECT_EQ(login(QStringLiteral("writer"), password, guesser), 5);
        clock.advanceMs(10000);
    }
    EXPECT_EQ(login(QStringLiteral("nobody"), QStringLiteral("x"), guesser), 4);
    EXPECT_FALSE(brokerLogText().contains(QStringLiteral("refuses logins")));
    EXPECT_EQ(login(QStringLiteral("writer"), QStringLiteral("d"), guesser), 5); // the fifth within a minute
    EXPECT_TRUE(brokerLogText().contains(QStringLiteral("MQTT Broker refuses logins from 127.0.0.2 for a minute: 5 refused logins within a minute")));

    // the right password gets the same refusal, and so does an unknown user
    EXPECT_EQ(login(QStringLiteral("writer"), QStringLiteral("secret"), guesser), 5);
    EXPECT_EQ(login(QStringLiteral("nobody"), QStringLiteral("x"), guesser), 5);
    EXPECT_EQ(login(QStringLiteral("writer"), QStringLiteral("secret"), QHostAddress(QStringLiteral("127.0.0.1"))), 0);
    clock.advanceMs(59000);
    EXPECT_EQ(login(QStringLiteral("writer"), QStringLiteral("secret"), guesser), 5);
    clock.advanceMs(1000);
    EXPECT_EQ(login(QStringLiteral("writer"), QStringLiteral("secret"), guesser), 0);
}

// Every refused CONNECT counts toward the address's limit, whatever its
// return code: five within a minute and the address is refused at once, the
// right password included. A malformed CONNECT gets no CONNACK, its
// connection is only closed, and counts as well.
TEST_F(BrokerTest, EveryRefusedConnectCountsTowardTheAddressLimit)
{
    start();
    struct Case {
        const char* what;
        QByteArray connect;
        int code; // -1: closed without a CONNACK
    } cases[] = {
        {"protocol level 2", RawClient::connectPacket(QStringLiteral("writer"), QStringLiteral("secret"), QStringLiteral("c"), 60, 2), 1},
        {"protocol level 5", RawClient::connectPacket(QStringLiteral("writer"), QStringLiteral("secret"), QStringLiteral("c"), 60, 5), 1},
        {"client id of 24 bytes", RawClient::connectPacket(QStringLiteral("writer"), QStringLiteral("secret"), QString(24, QLatin1Char('x'))), 2},
        {"unknown user", RawClient::connectPacket(QStringLiteral("nobody"), QStringLiteral("secret")), 4},
        {"wrong password", RawClient::connectPacket(QStringLiteral("writer"), QStringLiteral("wrong")), 5},
        // a client id of 5 bytes announced, none sent
        {"malformed", QByteArray::fromHex("100c00044d5154540402003c0005"), -1},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString address = QStringLiteral("127.0.2.%1").arg(++n);
        for (int i = 0; i < broker::RefusedLogins::Limit; ++i) {
            RawClient client(rig.port, QHostAddress(address));
            client.send(c.connect);
            const std::optional<mqtt::Packet> p = client.next(c.code < 0 ? 1000 : 15000);
            EXPECT_EQ(p ? int(mqtt::readConnack(*p)->returnCode) : -1, c.code) << c.what;
            EXPECT_TRUE(client.closed()) << c.what;
        }
        RawClient right(rig.port, QHostAddress(address));
        EXPECT_EQ(right.login(QStringLiteral("writer"), QStringLiteral("secret")), 5) << c.what;
        EXPECT_TRUE(brokerLogText().contains(QStringLiteral("refuses logins from %1 for a minute").arg(address))) << c.what;
    }
}

// Whatever one address sends before a login, the file log grows by a few
// lines a minute: each connection the broker closes before a login counts
// toward the address's limit, and once it is blocked its connections are
// answered (CONNACK 5 to a CONNECT, the others only closed) before anything
// else and without a line each; the count of them is told when the block
// ends.
TEST_F(BrokerTest, OneAddressCannotGrowTheLogWithoutBound)
{
    BuiltInBroker::Limits limits;
    limits.connectWaitMs = 300;
    start(limits);
    ManualClock clock;
    Clock::install(&clock);
    const auto restore = qScopeGuard([] { Clock::install(nullptr); });
    constexpr int Flood = 100;
    constexpr int Silent = 30; // open at once, closed by one tick when their time is up
    const QString writer = QStringLiteral("writer"), secret = QStringLiteral("secret");
    struct Case {
        const char* what;
        QByteArray bytes; // sent on each connection
        const char* firstAnswer;   // to the connections before the block
        const char* blockedAnswer; // to those of the blocked address: a CONNECT, whatever it holds, is answered 5
        int count;
    } cases[] = {
        {"PINGREQ first", mqtt::writePingreq(), "none", "none", Flood},
        {"PUBLISH first", mqtt::writePublish({QStringLiteral("Pump"), 0, "9", false, 0, false}), "none", "none", Flood},
        {"malformed CONNECT", QByteArray::fromHex("100c00044d5154540402003c0005"), "none", "5", Flood},
        {"unknown name", RawClient::connectPacket(QStringLiteral("nobody"), QStringLiteral("x")), "4", "5", Flood},
        {"client id of 24 bytes", RawClient::connectPacket(writer, secret, QString(24, QLatin1Char('x'))), "2", "5", Flood},
        {"protocol level 5", RawClient::connectPacket(writer, secret, QStringLiteral("c"), 60, 5), "1", "5", Flood},
        {"wrong password", RawClient::connectPacket(writer, QStringLiteral("wrong")), "5", "5", Flood},
        {"no CONNECT in time", QByteArray(), "none", "none", Silent},
    };
    const int rights = 3; // then the right login, from the same address
    const QByteArray right = RawClient::connectPacket(writer, secret, QStringLiteral("right"));
    const auto address = [&](const Case& c) { return QStringLiteral("127.0.3.%1").arg(&c - cases + 1); };
    // the log's lines that name the address, and their bytes
    const auto linesOf = [&](const Case& c) {
        QStringList lines;
        for (const QString& line : brokerLogText().split(QLatin1Char('\n')))
            if (line.contains(address(c) + QLatin1Char(':')) || line.contains(address(c) + QLatin1Char(' '))) lines << line;
        return lines;
    };
    // the addresses flood side by side, then the silent one alone (its tick
    // would close the others' connections that wait for their bytes)
    for (const bool silentWave : {false, true}) {
        std::vector<std::pair<const Case*, std::unique_ptr<QProcess>>> floods;
        for (const Case& c : cases) {
            if (c.bytes.isEmpty() != silentWave) continue;
            auto p = std::make_unique<QProcess>();
            p->start(QStringLiteral("python3"),
                     {QStringLiteral(QR_SOURCE_DIR "/tests/links/connection_flood.py"), QString::number(rig.port), address(c),
                      QStringLiteral("%1,%2,%3").arg(QString::fromLatin1(c.bytes.toHex())).arg(c.count).arg(silentWave ? c.count : 1),
                      QStringLiteral("%1,%2").arg(QString::fromLatin1(right.toHex())).arg(rights)});
            ASSERT_TRUE(p->waitForStarted(5000));
            floods.emplace_back(&c, std::move(p));
        }
        bool timeUp = false;
        EXPECT_TRUE(waitUntil([&] {
            if (silentWave && !timeUp) {
                int waiting = 0;
                for (const auto& s : rig.broker->sessions()) waiting += s->stage == broker::BrokerSession::Stage::AwaitConnect;
                if (waiting == Silent) {
                    clock.advanceMs(limits.connectWaitMs + 1);
                    rig.broker->TimeSendTimer();
                    timeUp = true;
                }
            }
            for (const auto& f : floods)
                if (f.second->state() != QProcess::NotRunning) return false;
            return true;
        }, 120000));
        for (const auto& [c, p] : floods) {
            const QByteArray out = p->readAllStandardOutput();
            QJsonObject expected;
            const auto answered = [&](const char* answer, int n) {
                expected[QLatin1String(answer)] = expected.value(QLatin1String(answer)).toInt() + n;
            };
            answered(c->firstAnswer, broker::RefusedLogins::Limit);
            answered(c->blockedAnswer, c->count - broker::RefusedLogins::Limit);
            answered("5", rights);
            EXPECT_EQ(QJsonDocument::fromJson(out).object().value(QStringLiteral("codes")).toObject(), expected)
                << c->what << ": " << out.toStdString() << p->readAllStandardError().toStdString();
            // a line for each of the five that count, one for the block
            const QStringList lines = linesOf(*c);
            EXPECT_EQ(lines.size(), broker::RefusedLogins::Limit + 1) << c->what << ":\n" << lines.join('\n').toStdString();
            EXPECT_TRUE(lines.join('\n').contains(QStringLiteral("refuses logins from %1 for a minute").arg(address(*c)))) << c->what;
            std::printf("%s: %d connections and %d right logins from one address, %lld bytes of log\n", c->what, c->count, rights,
                        qint64(lines.join('\n').toUtf8().size()));
        }
    }
    // each block ends with one line that counts what it turned away
    clock.advanceMs(broker::RefusedLogins::WindowMs);
    rig.broker->TimeSendTimer();
    for (const Case& c : cases) {
        const QStringList lines = linesOf(c);
        EXPECT_EQ(lines.size(), broker::RefusedLogins::Limit + 2) << c.what;
        EXPECT_TRUE(lines.join('\n').contains(QStringLiteral("MQTT Broker takes logins from %1 again: %2 connections turned away")
                                                  .arg(address(c))
                                                  .arg(c.count - broker::RefusedLogins::Limit + rights)))
            << c.what;
    }
}

// Addresses that change faster than they are refused (each connects once)
// grow the file log by a bounded number of lines a minute all together, the
// rest told as a count once the minute is over, and the table of refused
// addresses stays bounded.
TEST_F(BrokerTest, ManyAddressesCannotGrowTheLogOrTheTableWithoutBound)
{
    start();
    ManualClock clock;
    Clock::install(&clock);
    const auto restore = qScopeGuard([] { Clock::install(nullptr); });
    const int count = qEnvironmentVariableIntValue("QR_ADDRESS_FLOOD") > 0 ? qEnvironmentVariableIntValue("QR_ADDRESS_FLOOD")
                                                                             : broker::RefusedLogins::MaxAddresses + 2000;
    const qint64 logBefore = brokerLogText().toUtf8().size();
    QProcess flood;
    // a PINGREQ first: closed before a login, no password check
    flood.start(QStringLiteral("python3"), {QStringLiteral(QR_SOURCE_DIR "/tests/links/address_flood.py"), QString::number(rig.port),
                                            QString::number(count), QString::fromLatin1(mqtt::writePingreq().toHex())});
    ASSERT_TRUE(flood.waitForStarted(5000));
    rusage before{}, after{};
    getrusage(RUSAGE_THREAD, &before);
    QElapsedTimer wall;
    wall.start();
    while (flood.state() != QProcess::NotRunning && wall.elapsed() < 300000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 100);
    getrusage(RUSAGE_THREAD, &after);
    const QByteArray out = flood.readAllStandardOutput();
    ASSERT_EQ(QJsonDocument::fromJson(out).object().value(QStringLiteral("closed")).toInt(), count) << out.toStdString();
    const auto cpuMs = [](const rusage& r) { return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000.0 + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1000.0; };
    const QString during = brokerLogText().mid(int(logBefore));
    std::printf("%d addresses once each: %lld bytes of log, %d addresses in the table, %.3f ms of main-thread CPU per connection\n",
                count, qint64(during.toUtf8().size()), rig.broker->logins().refusedAddresses(),
                (cpuMs(after) - cpuMs(before)) / count);
    EXPECT_EQ(during.count(QStringLiteral("MQTT Broker closed ")), broker::PeerLogBudget::LinesPerMinute);
    EXPECT_LE(rig.broker->logins().refusedAddresses(), broker::RefusedLogins::MaxAddresses);

    // what an operator must see is written all the same, in the same minute:
    // a known user's wrong password, and the block of an address guessing
    RawClient user(rig.port, QHostAddress(QStringLiteral("127.0.0.8")));
    EXPECT_EQ(user.login(QStringLiteral("writer"), QStringLiteral("wrong"), QStringLiteral("user")), 5);
    for (int i = 0; i < broker::RefusedLogins::Limit; ++i) {
        RawClient guess(rig.port, QHostAddress(QStringLiteral("127.0.0.10")));
        EXPECT_EQ(guess.login(QStringLiteral("writer"), QStringLiteral("guess%1").arg(i), QStringLiteral("guess")), 5);
    }
    const QString log = brokerLogText();
    EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral("MQTT Broker closed 127\\.0\\.0\\.8:\\d+: a wrong password for \"writer\"\n"))))
        << log.right(2000).toStdString();
    EXPECT_EQ(log.count(QRegularExpression(QStringLiteral("MQTT Broker closed 127\\.0\\.0\\.10:\\d+: a wrong password"))), 1)
        << "one line per address and minute";
    EXPECT_TRUE(log.contains(QStringLiteral("MQTT Broker refuses logins from 127.0.0.10 for a minute: 5 refused logins within a minute")));

    // the minute is over: one line counts what was left out, by kind
    clock.advanceMs(broker::PeerLogBudget::MinuteMs);
    rig.broker->TimeSendTimer();
    EXPECT_TRUE(brokerLogText().contains(
        QStringLiteral("MQTT Broker logged %1 lines about connections that did not log in within a minute and left out %2 more: "
                       "%3 for a first packet that is not CONNECT, %4 for another refused login from the same address\n")
            .arg(broker::PeerLogBudget::LinesPerMinute)
            .arg(count - broker::PeerLogBudget::LinesPerMinute + broker::RefusedLogins::Limit - 1)
            .arg(count - broker::PeerLogBudget::LinesPerMinute)
            .arg(broker::RefusedLogins::Limit - 1)))
        << brokerLogText().right(1000).toStdString();
    // and the next minute has its own lines
    RawClient one(rig.port, QHostAddress(QStringLiteral("127.0.0.9")));
    one.send(mqtt::writePingreq());
    EXPECT_TRUE(one.closed());
    EXPECT_TRUE(brokerLogText().contains(QStringLiteral("MQTT Broker closed 127.0.0.9:")));
}

// Guesses at a known user's password from addresses that change at every
// guess, and addresses that change as fast as they are blocked, each grow the
// log by a bounded number of lines a minute and a count, not by a line a try;
// junk cannot crowd them out, nor can the guesses at one user crowd out
// another user's wrong password.
TEST_F(BrokerTest, GuessesAndBlocksFromChangingAddressesCannotGrowTheLogWithoutBound)
{
    start();
    ManualClock clock;
    Clock::install(&clock);
    const auto restore = qScopeGuard([] { Clock::install(nullptr); });
    constexpr int Guessers = 200, Blocked = 150;
    const auto flood = [&](int count, const QByteArray& packet, int repeat, int first) {
        QProcess p;
        p.start(QStringLiteral("python3"), {QStringLiteral(QR_SOURCE_DIR "/tests/links/address_flood.py"), QString::number(rig.port),
                                            QString::number(count), QString::fromLatin1(packet.toHex()), QString::number(repeat),
                                            QString::number(first)});
        EXPECT_TRUE(p.waitForStarted(5000));
        QElapsedTimer wall;
        wall.start();
        while (p.state() != QProcess::NotRunning && wall.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 100);
        return QJsonDocument::fromJson(p.readAllStandardOutput()).object().value(QStringLiteral("closed")).toInt();
    };
    // one wrong password of "writer" from each address (the same guess, in any case of the name)
    ASSERT_EQ(flood(Guessers / 2, RawClient::connectPacket(QStringLiteral("writer"), QStringLiteral("guess"), QStringLiteral("g")), 1, 0),
              Guessers / 2);
    ASSERT_EQ(flood(Guessers / 2, RawClient::connectPacket(QStringLiteral("WRITER"), QStringLiteral("guess"), QStringLiteral("g")), 1,
                    Guessers / 2),
              Guessers / 2);
    // each of the next addresses sends junk until it is blocked
    ASSERT_EQ(flood(Blocked, mqtt::writePingreq(), broker::RefusedLogins::Limit, Guessers), Blocked * broker::RefusedLogins::Limit);
    RawClient user(rig.port, QHostAddress(QStringLiteral("127.0.0.8")));
    EXPECT_EQ(user.login(QStringLiteral("reader"), QStringLiteral("wrong"), QStringLiteral("user")), 5);

    const QString log = brokerLogText();
    EXPECT_EQ(log.count(QRegularExpression(QStringLiteral("a wrong password for \"writer\"\n"), QRegularExpression::CaseInsensitiveOption)),
              broker::LoginChecks::RefusalLinesPerUser);
    EXPECT_EQ(log.count(QStringLiteral("MQTT Broker refuses logins from ")), broker::LoginChecks::BlockLinesPerMinute);
    EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral("MQTT Broker closed 127\\.0\\.0\\.8:\\d+: a wrong password for \"reader\"\n"))));

    // the minute is over: what each left out is told by kind, the user named
    clock.advanceMs(broker::PeerLogBudget::MinuteMs);
    rig.broker->TimeSendTimer();
    const QString counts = brokerLogText().mid(log.size());
    EXPECT_TRUE(counts.contains(QStringLiteral("left out %1 more: %1 for a wrong password for \"writer\"\n")
                                    .arg(Guessers - broker::LoginChecks::RefusalLinesPerUser)))
        << counts.toStdString();
    EXPECT_TRUE(counts.contains(
        QStringLiteral("left out %1 more: %1 for the block of an address\n").arg(Blocked - broker::LoginChecks::BlockLinesPerMinute)))
        << counts.toStdString();
}

// Names from the network reach the log and the rejection notices cut,
// however long they are, and unknown names count toward the address's limit
// like wrong passwords: a client trying names is refused at once after five.
TEST_F(BrokerTest, UnknownLongNamesAreCutInTheLogAndBlocked)
{
    start();
    const QHostAddress guesser(QStringLiteral("127.0.0.4"));
    const QString head(FileLog::NameLength, QLatin1Char('n'));
    const qint64 before = brokerLogText().toUtf8().size();
    QList<int> codes;
    for (int i = 0; i < 20; ++i) {
        RawClient c(rig.port, guesser);
        codes << c.login(head + QString(60000, QLatin1Char('x')) + QString::number(i), QStringLiteral("x"), QStringLiteral("guess%1").arg(i));
    }
    QList<int> expected(20, 5);
    for (int i = 0; i < broker::RefusedLogins::Limit; ++i) expected[i] = 4;
    EXPECT_EQ(codes, expected);
    const QString log = brokerLogText();
    EXPECT_LT(log.toUtf8().size() - before, 20 * 300) << "the log grew by whole names";
    EXPECT_EQ(log.count(QStringLiteral("an unknown user \"%1...\"").arg(head)), broker::RefusedLogins::Limit);
    EXPECT_FALSE(log.contains(QStringLiteral("from an address refused too often"))) << "a line for each CONNECT of a blocked address";
    ASSERT_TRUE(waitUntil([&] { return !rig.notices->shown.isEmpty() && !rig.broker->sessionCount(); }));
    waitUntil([] { return false; }, 2 * broker::NoticeBoard::ShowEveryMs); // the last rejection's turn
    EXPECT_TRUE(rig.notices->shown.join('\n').contains(QStringLiteral("Account %1...\r\nIs Rejected By Quantrove").arg(head)));
    for (const QString& notice : std::as_const(rig.notices->shown)) EXPECT_LT(notice.size(), 300) << "a notice laid out a whole name";
    // other addresses are served
    RawClient other(rig.port);
    EXPECT_EQ(other.login(QStringLiteral("writer"), QStringLiteral("secret")), 0);
}

// A CONNECT against a stored hash whose round count lies outside what the
// program writes is refused without its check (2^31 - 1 rounds cost a check
// thread ten minutes and the quit its wait for it), logged once per row.
TEST_F(BrokerTest, StoredHashesOfRoundsTheProgramNeverWritesMatchNothing)
{
    const std::vector<StoredRounds> cases = storedRoundsCases();
    for (const StoredRounds& c : cases) rig.user(QString::fromLatin1(c.what), storedHashWithRounds("secret", c.rounds), true);
    start();
    int address = 10, outOfRange = 0;
    for (const StoredRounds& c : cases) {
        SCOPED_TRACE(c.what);
        outOfRange += c.matches ? 0 : 1;
        for (int attempt = 0; attempt < 2; ++attempt) {
            // each from an address of its own: the refusals never add up to a block
            RawClient client(rig.port, QHostAddress(QStringLiteral("127.0.8.%1").arg(++address)));
            EXPECT_EQ(client.login(QString::fromLatin1(c.what), QStringLiteral("secret"), QStringLiteral("c%1").arg(address)),
                      c.matches ? 0 : 5);
        }
        EXPECT_EQ(brokerLogText().count(QStringLiteral("A stored password hash names")), outOfRange) << brokerLogText().toStdString();
    }
    EXPECT_TRUE(waitUntil([&] { return rig.broker->logins().running() == 0; }));
}

// Rows an older version stored with blanks around their names are the
// user and the variable of those names to every part of the program: the
// user logs in by the name (the file's look-up), a client subscribed to the
// variable's name gets its value, and a write to the name reaches it (the
// broker's catalog found it while the value lists did not, so the write was
// dropped and nothing was pushed).
TEST_F(BrokerTest, NamesStoredWithBlanksAroundThemAreServedByTheirNames)
{
    rig.user(QStringLiteral(" Setter "), QStringLiteral("secret"), true);
    rig.variable(QStringLiteral(" Valve  "), QStringLiteral("7"));
    start();
    auto sub = subscriber(QStringLiteral("Valve"), 0, QStringLiteral("setter"), QStringLiteral("secret"));
    rig.broker->TimeSendTimer();
    std::optional<mqtt::Packet> p = sub->next();
    ASSERT_TRUE(p && p->type() == PacketType::Publish);
    EXPECT_EQ(mqtt::readPublish(*p)->topic, QLatin1String("Valve"));
    EXPECT_EQ(mqtt::readPublish(*p)->payload, QByteArray("7"));

    sub->send(mqtt::writePublish({QStringLiteral("Valve"), 0, QByteArray("42"), false, 0, false}));
    EXPECT_TRUE(waitUntil([&] { return rig.value(QStringLiteral(" Valve  ")) == QLatin1String("42"); }));
    rig.broker->TimeSendTimer();
    p = sub->next();
    ASSERT_TRUE(p && p->type() == PacketType::Publish);
    EXPECT_EQ(mqtt::readPublish(*p)->payload, QByteArray("42"));
}

// A table of many rows whose hashes name rounds the program never writes,
// each tried again: the file log names the round counts it meets a few at a
// time, not a line a try (it once held a set of told rows that was emptied
// past 1,000, so 2,000 rows wrote a line at every login), while each refused
// login of a known user keeps its own line.
TEST_F(BrokerTest, ManyRowsOfRoundsTheProgramNeverWritesGrowTheLogByKindNotByTry)
{
    constexpr int Users = 2000, Tries = 2;
    rig.exec(QStringLiteral("BEGIN"));
    // past 2,000,000 rounds the stored key is zeros and costs nothing to make
    for (int i = 0; i < Users; ++i) rig.user(QStringLiteral("many%1").arg(i), storedHashWithRounds("secret", 3000000 + i), false);
    rig.exec(QStringLiteral("COMMIT"));
    start();
    QProcess logins;
    logins.start(QStringLiteral("python3"), {QStringLiteral(QR_SOURCE_DIR "/tests/links/login_crowd.py"), QStringLiteral("users"),
                                             QString::number(rig.port), QString::number(Users), QStringLiteral("many"),
                                             QStringLiteral("secret"), QString::number(Tries)});
    ASSERT_TRUE(logins.waitForStarted(5000));
    const auto end = qScopeGuard([&] {
        logins.kill();
        logins.waitForFinished(10000);
    });
    ASSERT_TRUE(waitUntil([&] { return logins.state() == QProcess::NotRunning; }, 400000));
    EXPECT_EQ(logins.readAllStandardOutput().trimmed(), QByteArray("{\"5\": %1}").replace("%1", QByteArray::number(Users * Tries)));
    const QString log = brokerLogText();
    const qsizetype hashLines = log.count(QStringLiteral("A stored password hash names"));
    EXPECT_GE(hashLines, 1);
    EXPECT_LE(hashLines, 10) << "a line a row or a try";
    EXPECT_GE(log.count(QStringLiteral("a wrong password for \"many")), Users) << "a known user's refused login went untold";
    std::printf("%d rows of other rounds, each logged in %d times: %lld lines about their hashes in a log of %lld bytes\n", Users,
                Tries, qlonglong(hashLines), qlonglong(log.toUtf8().size()));
}

// A wave of logins of one user costs one key derivation, also while its
// password is still stored in plain text (the first check stores its hash,
// which answers the others) and while the first checks are running.
TEST_F(BrokerTest, WaveOfLoginsOfOneUserCostsOneCheck)
{
    rig.user(QStringLiteral("panel"), PasswordHash::make(QStringLiteral("secret")), false);
    start();
    struct Case {
        const char* user;
        qint64 checksAfter;
    } cases[] = {{"writer", 1}, {"panel", 2}}; // a plain text, a hash
    for (const Case& c : cases) {
        QProcess storm;
        storm.start(QStringLiteral("python3"), {QStringLiteral(QR_SOURCE_DIR "/tests/links/login_storm.py"), QString::number(rig.port),
                                                QStringLiteral("127.0.0.1,%1,secret,200").arg(QLatin1String(c.user))});
        ASSERT_TRUE(storm.waitForStarted(5000));
        ASSERT_TRUE(waitUntil([&] { return storm.state() == QProcess::NotRunning; }, 150000)) << c.user;
        const QByteArray out = storm.readAllStandardOutput();
        EXPECT_TRUE(out.contains("\"codes\": {\"0\": 200}")) << c.user << ": " << out.toStdString();
        EXPECT_EQ(rig.broker->logins().checksRun(), c.checksAfter) << c.user << ": " << out.toStdString();
    }
}

// Sessions that leave while their password waits for its check or is being
// checked get no answer and hold nothing up; the next login is served.
TEST_F(BrokerTest, SessionLeavingDuringItsCheckIsDropped)
{
    start();
    std::vector<std::unique_ptr<RawClient>> leaving;
    for (int i = 0; i < 2 * broker::LoginChecks::MaxRunning; ++i) {
        auto c = std::make_unique<RawClient>(rig.port);
        c->send(RawClient::connectPacket(QStringLiteral("writer"), QStringLiteral("secret"), QStringLiteral("gone-%1").arg(i)) +
                mqtt::writeSubscribe(1, QStringLiteral("Pump"), 0));
        leaving.push_back(std::move(c));
    }
    ASSERT_TRUE(waitUntil([&] { return rig.broker->logins().running() > 0; }));
    leaving.clear(); // every socket closes
    RawClient next(rig.port);
    EXPECT_EQ(next.login(QStringLiteral("writer"), QStringLiteral("secret"), QStringLiteral("next"), 60), 0);
    EXPECT_TRUE(waitUntil([&] {
        return rig.broker->sessionCount() == 1 && rig.broker->logins().running() == 0 && rig.broker->logins().waiting() == 0;
    }));
    next.send(mqtt::writePingreq());
    const std::optional<mqtt::Packet> p = next.next();
    EXPECT_TRUE(p && p->type() == PacketType::Pingresp);
}

// An MQTT 5 CONNECT (with its properties) is told that its level is not
// served; every connection that leaves is greeted off, logged in or not.
TEST_F(BrokerTest, Mqtt5IsRefusedAndEveryLeaverIsGreetedOff)
{
    start();
    RawClient five(rig.port);
    // level 5, clean start, keep-alive 60, properties: session expiry 10, client id "abc"
    five.send(QByteArray::fromHex("101300044d5154540502003c05110000000a0003616263"));
    const std::optional<mqtt::Packet> p = five.next();
    ASSERT_TRUE(p && p->type() == PacketType::Connack);
    EXPECT_EQ(mqtt::readConnack(*p)->returnCode, 1);
    EXPECT_TRUE(five.closed());
    // notices come one at a time: each farewell is awaited before the next leaver
    const auto farewells = [&] { return rig.notices->shown.filter(QStringLiteral("See you again")).size(); };
    EXPECT_TRUE(waitUntil([&] { return farewells() == 1; }));

    RawClient refused(rig.port);
    EXPECT_EQ(refused.login(QStringLiteral("writer"), QStringLiteral("wrong")), 5);
    EXPECT_TRUE(refused.closed());
    EXPECT_TRUE(waitUntil([&] { return farewells() == 2; }));
    {
        RawClient silent(rig.port);
        ASSERT_TRUE(waitUntil([&] { return rig.broker->sessionCount() == 1; }));
    }
    EXPECT_TRUE(waitUntil([&] { return farewells() == 3; }));
    RawClient leaving(rig.port);
    ASSERT_EQ(leaving.login(QStringLiteral("reader"), QStringLiteral("look")), 0);
    leaving.send(mqtt::writeDisconnect());
    EXPECT_TRUE(leaving.closed());
    ASSERT_TRUE(waitUntil([&] { return rig.broker->sessionCount() == 0 && farewells() == 4; }));
    QStringList shown = rig.notices->shown.filter(QStringLiteral("See you again"));
    shown.sort();
    const QString text = QStringLiteral("|<P align=\"center\"><b>Message from MQTT Broker</b></P><br><br>See you again\r\nto ");
    EXPECT_EQ(shown, (QStringList{text, text, text + QStringLiteral("reader"), text + QStringLiteral("writer")}));
}

// A password that passed its check is not checked again in this run while
// the stored hash stays; a wrong one and a changed hash are checked in full.
TEST_F(BrokerTest, ReconnectWithAVerifiedPasswordNeedsNoCheck)
{
    rig.user(QStringLiteral("panel"), PasswordHash::make(QStringLiteral("secret")), false);
    start();
    const broker::LoginChecks& checks = rig.broker->logins();
    struct Step {
        const char* what;
        QString password;
        int code;
        qint64 checksAfter;
        QString newStored; // stored before the login when set
    } steps[] = {
        {"first login", QStringLiteral("secret"), 0, 1, {}},
        {"reconnect", QStringLiteral(" secret "), 0, 1, {}},
        {"wrong password", QStringLiteral("secreT"), 5, 2, {}},
        {"reconnect after a wrong one", QStringLiteral("secret"), 0, 2, {}},
        {"hash changed in the editor", QStringLiteral("secret"), 5, 3, PasswordHash::make(QStringLiteral("other"))},
        {"the new password", QStringLiteral("other"), 0, 4, {}},
        {"reconnect with it", QStringLiteral("other"), 0, 4, {}},
    };
    for (const Step& step : steps) {
        if (!step.newStored.isEmpty()) {
            // the editor stops the broker, and its restart reads the users anew
            rig.broker->stop();
            rig.exec(QStringLiteral("UPDATE TagUser SET UserPassword = ? WHERE UserName = 'panel'"), {step.newStored});
            rig.broker->listen();
        }
        RawClient c(rig.port);
        EXPECT_EQ(c.login(QStringLiteral("panel"), step.password), step.code) << step.what;
        EXPECT_EQ(checks.checksRun(), step.checksAfter) << step.what;
    }
}

TEST_F(BrokerTest, EmptyClientIdIsAssignedOnlyWithCleanSession)
{
    start();
    RawClient clean(rig.port);
    EXPECT_EQ(clean.login(QStringLiteral("writer"), QStringLiteral("secret"), QString()), 0);
    rig.broker->refreshClientList();
    EXPECT_FALSE(rig.broker->ClientList()->text(0, broker::ClientListModel::ClientName).isEmpty());

    mqtt::ConnectFields f;
    f.cleanSession = false;
    f.userName = QStringLiteral("writer");
    f.password = QStringLiteral("secret");
    RawClient kept(rig.port);
    kept.send(mqtt::writeConnect(f));
    const std::optional<mqtt::Packet> p = kept.next();
    ASSERT_TRUE(p);
    EXPECT_EQ(mqtt::readConnack(*p)->returnCode, 2);
    EXPECT_TRUE(kept.closed());
}

TEST_F(BrokerTest, ClientListShowsEachConnection)
{
    start();
    RawClient c(rig.port);
    ASSERT_TRUE(waitUntil([&] { return rig.broker->sessionCount() == 1; }));
    rig.broker->refreshClientList();
    broker::ClientListModel& list = *rig.broker->ClientList();
    ASSERT_EQ(list.rowCount(), 1);
    const QString port = QString::number(c.socket.localPort());
    EXPECT_EQ(list.text(0, broker::ClientListModel::Caption), QStringLiteral("127.0.0.1:") + port);
    EXPECT_EQ(list.text(0, broker::ClientListModel::Port), port);
    EXPECT_EQ(list.text(0, broker::ClientListModel::Publisher), QString());
    EXPECT_EQ(list.text(0, broker::ClientListModel::TimeConnected).size(), 17); // yy-mm-dd hh:nn:ss

    mqtt::ConnectFields f;
    f.clientId = QStringLiteral("panel-7");
    f.keepAlive = 30;
    f.userName = QStringLiteral("writer");
    f.password = QStringLiteral("secret");
    f.willFlag = true;
    f.willTopic = QStringLiteral("bye");
    f.willMessage = QStringLiteral("gone");
    f.willQos = 1;
    c.send(mqtt::writeConnect(f) + QByteArray("\x30\x09", 2)); // and the start of a PUBLISH
    ASSERT_TRUE(c.next());
    rig.broker->refreshClientList();
    EXPECT_EQ(list.text(0, broker::ClientListModel::MessageType), QStringLiteral("1"));
    EXPECT_EQ(list.text(0, broker::ClientListModel::ClientName), QStringLiteral("panel-7"));
    EXPECT_EQ(list.text(0, broker::ClientListModel::UserName), QStringLiteral("writer"));
    EXPECT_EQ(list.text(0, broker::ClientListModel::WillTopics), QStringLiteral("bye"));
    EXPECT_EQ(list.text(0, broker::ClientListModel::WillMessage), QStringLiteral("gone"));
    EXPECT_EQ(list.text(0, broker::ClientListModel::WillQoS), QStringLiteral("1"));
    EXPECT_EQ(list.text(0, broker::ClientListModel::WillRetain), QStringLiteral("0"));
    EXPECT_EQ(list.text(0, broker::ClientListModel::KeepAlive), QStringLiteral("30"));
    EXPECT_EQ(list.text(0, broker::ClientListModel::Publisher), QStringLiteral("1"));
    EXPECT_EQ(list.text(0, broker::ClientListModel::Recv), QStringLiteral("2"));

    c.send(QByteArray("\x00\x04Pump123", 9) + mqtt::writeDisconnect());
    EXPECT_TRUE(c.closed());
    EXPECT_EQ(rig.value(QStringLiteral("Pump")), QStringLiteral("123"));
    ASSERT_TRUE(waitUntil([&] {
        rig.broker->refreshClientList();
        return list.rowCount() == 0;
    }));
    EXPECT_TRUE(waitUntil([&] { return rig.notices->shown.join('\n').contains(QStringLiteral("See you again\r\nto writer")); }));
}

TEST_F(BrokerTest, PublishSetsVariablesOnlyForWriters)
{
    rig.registry.SaveDataList.append(QStringLiteral("Pump"), QStringLiteral("17"));
    start();
    RawClient writer(rig.port);
    ASSERT_EQ(writer.login(QStringLiteral("writer"), QStringLiteral("secret")), 0);
    RawClient reader(rig.port);
    ASSERT_EQ(reader.login(QStringLiteral("reader"), QStringLiteral("look")), 0);

    // refused, but acknowledged
    reader.send(mqtt::writePublish({QStringLiteral("Pump"), 3, " 1 ", false, 1, false}));
    std::optional<mqtt::Packet> ack = reader.next();
    ASSERT_TRUE(ack && ack->type() == PacketType::Puback);
    EXPECT_EQ(*mqtt::readAck(*ack), 3);
    EXPECT_EQ(rig.value(QStringLiteral("Pump")), QStringLiteral("0"));

    // a direct write: trimmed, stored with its previous value, queued for the history
    writer.send(mqtt::writePublish({QStringLiteral("Pump"), 4, " 1 ", false, 2, false}));
    ack = writer.next();
    ASSERT_TRUE(ack && ack->type() == PacketType::Pubrec);
    EXPECT_EQ(*mqtt::readAck(*ack), 4);
    writer.send(mqtt::writePubrel(4));
    ack = writer.next();
    ASSERT_TRUE(ack && ack->type() == PacketType::Pubcomp);
    const int pump = rig.registry.indexOf(QStringLiteral("Pump"));
    EXPECT_EQ(rig.registry.IsiData(pump), QStringLiteral("1"));
    EXPECT_EQ(rig.registry.IsiLama(pump), QStringLiteral("0"));
    ASSERT_EQ(rig.registry.LogQueue.size(), 1u);

    // refused: a read-only variable, the operator entry, an unknown name, an empty payload
    const QByteArray refused = mqtt::writePublish({QStringLiteral("Fixed"), 0, "9", false, 0, false}) +
                               mqtt::writePublish({OperatorEntryName, 0, "intruder", false, 0, false}) +
                               mqtt::writePublish({QStringLiteral("Nothing"), 0, "9", false, 0, false}) +
                               mqtt::writePublish({QStringLiteral("Pump"), 0, "  ", false, 0, false}) +
                               mqtt::writePingreq();
    writer.send(refused);
    ack = writer.next();
    ASSERT_TRUE(ack && ack->type() == PacketType::Pingresp);
    EXPECT_EQ(rig.value(QStringLiteral("Fixed")), QStringLiteral("5"));
    EXPECT_EQ(rig.value(OperatorEntryName), QStringLiteral("op"));
    EXPECT_EQ(rig.value(QStringLiteral("Pump")), QStringLiteral("1"));
    EXPECT_EQ(rig.registry.indexOf(QStringLiteral("Nothing")), -1);

    // each refused write is logged once per session and variable
    writer.send(refused);
    ASSERT_TRUE(writer.next());
    reader.send(mqtt::writePublish({QStringLiteral("Pump"), 0, "2", false, 0, false}) + mqtt::writePingreq());
    ASSERT_TRUE(reader.next());
    RawClient reader2(rig.port);
    ASSERT_EQ(reader2.login(QStringLiteral("reader"), QStringLiteral("look"), QStringLiteral("reader2")), 0);
    reader2.send(mqtt::writePublish({QStringLiteral("Pump"), 0, "2", false, 0, false}) + mqtt::writePingreq());
    ASSERT_TRUE(reader2.next());
    const QString log = brokerLogText();
    const QString writerCaption = QStringLiteral("127.0.0.1:%1").arg(writer.socket.localPort());
    struct Refusal {
        QString line;
        int times;
    } refusals[] = {
        {QStringLiteral("refused the write of Pump by 127.0.0.1:%1 (user \"reader\"): its user may not write").arg(reader.socket.localPort()), 1},
        {QStringLiteral("refused the write of Pump by 127.0.0.1:%1 (user \"reader\"): its user may not write").arg(reader2.socket.localPort()), 1},
        {QStringLiteral("refused the write of Fixed by %1 (user \"writer\"): the variable is read-only").arg(writerCaption), 1},
        {QStringLiteral("refused the write of %1 by %2 (user \"writer\"): the operator entry is not written from outside")
             .arg(OperatorEntryName, writerCaption), 1},
        {QStringLiteral("refused the write of Nothing"), 0},
    };
    for (const Refusal& r : refusals) EXPECT_EQ(log.count(r.line), r.times) << r.line.toStdString();
    EXPECT_EQ(rig.value(QStringLiteral("Pump")), QStringLiteral("1"));
}

TEST_F(BrokerTest, SubscribedTopicIsConvertedAsTheClientDoes)
{
    rig.registry.RequestList.append(QStringLiteral("plant/in"), QStringLiteral("Tank"));
    rig.registry.EncryptorList.append(QStringLiteral("plant/in"), QStringLiteral("0"));
    rig.registry.DecryptorList.append(QStringLiteral("plant/in"), QStringLiteral("0"));
    rig.registry.ScalingList.append(QStringLiteral("plant/in"), QStringLiteral("Tank*2"));
    rig.registry.JSONPairList.append(QStringLiteral("plant/in"), QString());
    start();
    RawClient writer(rig.port);
    ASSERT_EQ(writer.login(QStringLiteral("writer"), QStringLiteral("secret")), 0);
    // two packets in one chunk, and a partial third that waits
    const QByteArray third = mqtt::writePublish({QStringLiteral("Pump"), 0, "7", false, 0, false});
    writer.send(mqtt::writePublish({QStringLiteral("plant/in"), 0, "21", false, 0, false}) +
                mqtt::writePublish({QStringLiteral("Pump"), 0, "3", false, 0, false}) + third.left(4));
    ASSERT_TRUE(waitUntil([&] { return rig.value(QStringLiteral("Pump")) == QLatin1String("3"); }));
    EXPECT_EQ(rig.value(QStringLiteral("Tank")), QStringLiteral("42"));
    rig.broker->refreshClientList();
    EXPECT_EQ(rig.broker->ClientList()->text(0, broker::ClientListModel::Recv), QStringLiteral("4"));
    writer.send(third.mid(4));
    EXPECT_TRUE(waitUntil([&] { return rig.value(QStringLiteral("Pump")) == QLatin1String("7"); }));
}

TEST_F(BrokerTest, SubscriptionPushesEachVariableOnceThenOnlyChanges)
{
    start();
    auto all = subscriber(QStringLiteral("#"));
    auto byName = subscriber(QStringLiteral("Tank"));
    rig.broker->TimeSendTimer();
    QStringList got = all->publishes();
    got.sort();
    // the publish name where a variable has one, else its name
    EXPECT_EQ(got, (QStringList{QStringLiteral("Fixed=5"), QStringLiteral("Pump=0"), QStringLiteral("plant/tank=10")}));
    EXPECT_EQ(byName->publishes(), QStringList{QStringLiteral("Tank=10")});

    rig.broker->TimeSendTimer();
    EXPECT_TRUE(all->publishes().isEmpty()) << "nothing changed";
    rig.set(QStringLiteral("Pump"), QStringLiteral(" 1 "));
    rig.set(QStringLiteral("Tank"), QStringLiteral("11"));
    rig.broker->TimeSendTimer();
    got = all->publishes();
    EXPECT_EQ(got, (QStringList{QStringLiteral("Pump=1"), QStringLiteral("plant/tank=11")})); // in the order of the names
    EXPECT_EQ(byName->publishes(), QStringList{QStringLiteral("Tank=11")});
}

// Clients may send before the CONNACK arrives: what follows the CONNECT in
// the same chunk is served in order once the login is accepted.
TEST_F(BrokerTest, PacketsBehindTheConnectAreServedInOrder)
{
    start();
    RawClient c(rig.port);
    c.send(RawClient::connectPacket(QStringLiteral("writer"), QStringLiteral("secret")) + mqtt::writeSubscribe(5, QStringLiteral("Pump"), 1) +
           mqtt::writePublish({QStringLiteral("Pump"), 0, "6", false, 0, false}) + mqtt::writePingreq());
    const PacketType expected[] = {PacketType::Connack, PacketType::Suback, PacketType::Pingresp};
    for (PacketType type : expected) {
        const std::optional<mqtt::Packet> p = c.next();
        ASSERT_TRUE(p && p->type() == type) << int(type);
    }
    EXPECT_EQ(rig.value(QStringLiteral("Pump")), QStringLiteral("6"));
    rig.broker->TimeSendTimer();
    const std::optional<mqtt::Packet> p = c.next();
    ASSERT_TRUE(p && p->type() == PacketType::Publish);
    EXPECT_EQ(mqtt::readPublish(*p)->payload, QByteArray("6"));
}

// A client may send its CONNECT, a PUBLISH and DISCONNECT in one write and
// close at once (a script piping bytes into nc does): the packets it sent
// before it closed are served once its login is accepted, also at its user's
// first login, whose password check outlasts the connection; a refused login
// serves none of them. Each case logs in a user of its own for the first time.
TEST_F(BrokerTest, PacketsSentBeforeTheCloseAreServedAfterTheLogin)
{
    struct Case {
        const char* what;
        const char* user;
        const char* password;
        bool later; // the PUBLISH in a second write while the password is checked
        bool disconnect;
        const char* stored; // the value of Pump afterwards
    } cases[] = {
        {"CONNECT, PUBLISH and DISCONNECT in one write", "one", "secret", false, true, "11"},
        {"without DISCONNECT", "two", "secret", false, false, "12"},
        {"PUBLISH while the password is checked", "three", "secret", true, true, "13"},
        {"a wrong password", "four", "wrong", false, true, "13"},
    };
    for (const Case& c : cases) rig.user(QLatin1String(c.user), QStringLiteral("secret"), true);
    start();
    int n = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 checks = rig.broker->logins().checksRun();
        RawClient client(rig.port);
        const QByteArray connect = RawClient::connectPacket(QLatin1String(c.user), QLatin1String(c.password), QLatin1String(c.user));
        const QByteArray rest = mqtt::writePublish({QStringLiteral("Pump"), 0, QByteArray::number(++n), false, 0, false}) +
                                (c.disconnect ? mqtt::writeDisconnect() : QByteArray());
        if (c.later) {
            client.send(connect);
            ASSERT_TRUE(waitUntil([&] { return rig.broker->logins().checksRun() > checks; }));
            client.send(rest);
        } else {
            client.send(connect + rest);
        }
        client.socket.close();
        ASSERT_TRUE(waitUntil([&] { return rig.broker->logins().checksRun() > checks; }));
        ASSERT_TRUE(waitUntil([&] { return rig.broker->sessionCount() == 0 && rig.broker->logins().running() == 0; }, 15000));
        EXPECT_EQ(rig.broker->logins().checksRun(), checks + 1) << "a first login";
        EXPECT_EQ(rig.value(QStringLiteral("Pump")), QLatin1String(c.stored));
    }
    EXPECT_TRUE(waitUntil([&] { return rig.broker->sessions().empty(); }));
    EXPECT_EQ(brokerLogText().count(QStringLiteral("a wrong password for \"four\"")), 1);
}

// Sessions whose client left while its login was checked hold no
// descriptor, so nothing but a bound keeps clients that send a CONNECT with
// a password to check and more, and leave at once, from piling them up with
// their checks: past the bound such a client goes at once, its check not
// run, and one that stays is answered; those within it are still served.
TEST_F(BrokerTest, ClientsThatLeaveDuringTheirCheckAreBounded)
{
    rig.exec(QStringLiteral("UPDATE TagUser SET UserPassword = ? WHERE UserName = 'writer'"), {PasswordHash::make(QStringLiteral("secret"))});
    BuiltInBroker::Limits limits;
    limits.maxLeftWaiting = 8;
    start(limits);
    constexpr int Leaving = 40;
    const QByteArray rest = mqtt::writePublish({QStringLiteral("Pump"), 0, QByteArray("1"), false, 0, false}) + mqtt::writeDisconnect();
    for (int i = 0; i < Leaving; ++i) {
        // each from an address of its own with a password of its own: no block, no shared check
        RawClient client(rig.port, QHostAddress(QStringLiteral("127.0.5.%1").arg(i + 1)));
        ASSERT_TRUE(client.connected);
        client.send(RawClient::connectPacket(QStringLiteral("writer"), QStringLiteral("guess-%1").arg(i), QStringLiteral("c%1").arg(i)) + rest);
        client.socket.close();
    }
    RawClient good(rig.port);
    EXPECT_EQ(good.login(QStringLiteral("writer"), QStringLiteral("secret"), QStringLiteral("good")), 0);
    ASSERT_TRUE(waitUntil([&] { return rig.broker->sessionCount() == 1 && rig.broker->logins().running() == 0 && rig.broker->logins().waiting() == 0; }, 120000));
    EXPECT_LE(rig.broker->logins().checksRun(), limits.maxLeftWaiting + broker::LoginChecks::MaxRunning + 1);
    EXPECT_EQ(rig.value(QStringLiteral("Pump")), QLatin1String("0"));

    // the bound is a count of those waiting: once they are answered, a client that leaves is served again
    RawClient script(rig.port);
    script.send(RawClient::connectPacket(QStringLiteral("writer"), QStringLiteral("secret"), QStringLiteral("script")) +
                mqtt::writePublish({QStringLiteral("Pump"), 0, QByteArray("42"), false, 0, false}) + mqtt::writeDisconnect());
    script.socket.close();
    EXPECT_TRUE(waitUntil([&] { return rig.value(QStringLiteral("Pump")) == QLatin1String("42"); }, 15000));
}

// Checks that each take `ms` more than the stored hash's own, so that
// those of a crowd of guesses outlast what a test does behind them (a crowd
// checked at the usual cost drains while the clients that build it are
// still starting). The sleep does not shorten on an idle machine nor the
// test's own steps on a loaded one, so a test that needs the crowd to last
// through many steps gives it checks long enough for the slowest machine:
// a crowd of N lasts N * ms / LoginChecks::MaxRunning. The program matches
// no hash of other rounds than its own, so the slowness is the check's.
void slowChecks(BuiltInBroker& broker, int ms = 250)
{
    broker.logins().setPasswordChecker([ms](const QString& password, const QString& stored) {
        QThread::msleep(ms);
        return checkPassword(password, stored, true);
    });
}

// Guesses at one user's password from many addresses crowd the checks.
// Connections that send a CONNECT with a password of 65,000 bytes behind
// them and close at once leave nothing behind (their requests are dropped
// with their passwords) and count toward their address's limit, so that
// address is blocked; and another user's first login from a clean address
// is checked before the crowd, not behind it.
TEST_F(BrokerTest, CrowdedChecksKeepNothingForLeaversAndServeOtherUsersFirst)
{
    rig.user(QStringLiteral("panel"), PasswordHash::make(QStringLiteral("secret")), false);
    start();
    // the crowd lasts 400 * 2 s / 4 = 200 s: the leavers' 19 MB and the
    // logins behind them take well under a minute even at a load of 70 (at
    // a quarter of a second a check it drained to less than a quarter there)
    slowChecks(*rig.broker, 2000);
    constexpr int Crowd = 400, Leavers = 300;
    QProcess crowd;
    crowd.start(QStringLiteral("python3"), {QStringLiteral(QR_SOURCE_DIR "/tests/links/login_crowd.py"), QStringLiteral("crowd"),
                                            QString::number(rig.port), QString::number(Crowd), QStringLiteral("writer")});
    ASSERT_TRUE(crowd.waitForStarted(5000));
    const auto endCrowd = qScopeGuard([&] {
        crowd.closeWriteChannel();
        crowd.waitForFinished(10000);
    });
    ASSERT_TRUE(waitUntil([&] { return rig.broker->logins().waiting() > Crowd / 2; }, 30000));
    const std::size_t heapBefore = heapInUse();

    QProcess leave;
    leave.start(QStringLiteral("python3"), {QStringLiteral(QR_SOURCE_DIR "/tests/links/login_crowd.py"), QStringLiteral("leave"),
                                            QString::number(rig.port), QStringLiteral("127.0.7.1"), QString::number(Leavers),
                                            QStringLiteral("writer"), QStringLiteral("65000")});
    ASSERT_TRUE(leave.waitForStarted(5000));
    ASSERT_TRUE(waitUntil([&] { return leave.state() == QProcess::NotRunning; }, 60000));
    ASSERT_EQ(leave.readAllStandardOutput().trimmed(), QByteArray("left"));
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& s : rig.broker->sessions())
            if (s->address == QLatin1String("127.0.7.1")) return false;
        return true;
    }, 30000));
    const qint64 grown = qint64(heapInUse()) - qint64(heapBefore);
    const int stillWaiting = rig.broker->logins().waiting();
    ASSERT_GT(stillWaiting, 0) << "the crowd was checked before the leavers were seen";
    EXPECT_LT(grown, 4 * 1024 * 1024) << "the passwords of sessions that left wait for their check";
    EXPECT_LE(stillWaiting, Crowd);

    // the address that left before its checks is blocked, right password or not
    RawClient again(rig.port, QHostAddress(QStringLiteral("127.0.7.1")));
    EXPECT_EQ(again.login(QStringLiteral("writer"), QStringLiteral("secret"), QStringLiteral("again")), 5);
    EXPECT_GT(rig.broker->logins().waiting(), 0) << "answered only once the crowd was checked";

    // another user's first login is not made to wait for the crowd
    RawClient panel(rig.port);
    EXPECT_EQ(panel.login(QStringLiteral("panel"), QStringLiteral("secret"), QStringLiteral("panel")), 0);
    EXPECT_GT(rig.broker->logins().waiting(), Crowd / 4) << "the first login waited behind the crowd";
    std::printf("%d leavers with 65,000-byte passwords behind %d waiting checks: heap grew %lld KiB; %d checks still waiting\n",
                Leavers, Crowd, grown / 1024, stillWaiting);
}

// Connections that stay open with passwords of 65,000 bytes fill what may
// wait for a check: past its bytes the next are told "server unavailable"
// (and not blocked for it), and a user's first login still gets in, in the
// place of the newest of them.
TEST_F(BrokerTest, WhatWaitsForACheckIsBoundedInBytes)
{
    BuiltInBroker::Limits limits;
    limits.maxWaitingLoginBytes = 1024 * 1024;
    start(limits);
    slowChecks(*rig.broker);
    constexpr int Crowd = 60;
    QProcess crowd;
    crowd.start(QStringLiteral("python3"), {QStringLiteral(QR_SOURCE_DIR "/tests/links/login_crowd.py"), QStringLiteral("crowd"),
                                            QString::number(rig.port), QString::number(Crowd), QStringLiteral("writer"),
                                            QStringLiteral("65000")});
    ASSERT_TRUE(crowd.waitForStarted(5000));
    const auto endCrowd = qScopeGuard([&] {
        crowd.closeWriteChannel();
        crowd.waitForFinished(10000);
    });
    ASSERT_TRUE(waitUntil([&] { return brokerLogText().count(QStringLiteral("too many logins wait for their password check")) > 0; }, 30000));
    EXPECT_LE(rig.broker->logins().waitingBytes(), limits.maxWaitingLoginBytes);
    RawClient reader(rig.port);
    EXPECT_EQ(reader.login(QStringLiteral("reader"), QStringLiteral("look"), QStringLiteral("reader")), 0);
    EXPECT_LE(rig.broker->logins().waitingBytes(), limits.maxWaitingLoginBytes);
    // the addresses told to come back later are not refused for it: only
    // those whose guess was checked are
    EXPECT_LE(rig.broker->logins().refusedAddresses(), rig.broker->logins().checksRun());
}

TEST_F(BrokerTest, SeveralFiltersRepeatsAndUnsubscribe)
{
    start();
    RawClient c(rig.port);
    ASSERT_EQ(c.login(QStringLiteral("reader"), QStringLiteral("look")), 0);
    c.send(mqtt::writeSubscribe({9, {{QStringLiteral("Pump"), 1}, {QStringLiteral("plant/+"), 0}, {QStringLiteral("a/#/b"), 0}}}));
    std::optional<mqtt::Packet> p = c.next();
    ASSERT_TRUE(p && p->type() == PacketType::Suback);
    const mqtt::SubackFields ack = *mqtt::readSuback(*p);
    EXPECT_EQ(ack.packetId, 9);
    EXPECT_EQ(ack.returnCodes, (std::vector<quint8>{1, 0, 0x80}));

    // the same filter again replaces it (QoS 2 now); overlapping filters push once
    c.send(mqtt::writeSubscribe({10, {{QStringLiteral("Pump"), 2}, {QStringLiteral("#"), 0}}}));
    ASSERT_TRUE(c.next());
    rig.broker->TimeSendTimer();
    // each variable once: Pump at QoS 2, whose exchange is completed
    quint16 exchange = 0;
    for (int i = 0; i < 3; ++i) {
        p = c.next();
        ASSERT_TRUE(p && p->type() == PacketType::Publish) << i;
        const mqtt::PublishFields f = *mqtt::readPublish(*p);
        EXPECT_EQ(f.qos, f.topic == QLatin1String("Pump") ? 2 : 0) << f.topic.toStdString();
        if (f.qos == 2) exchange = f.packetId;
    }
    ASSERT_NE(exchange, 0);
    c.send(mqtt::writePubrec(exchange));
    p = c.next();
    ASSERT_TRUE(p && p->type() == PacketType::Pubrel);
    c.send(mqtt::writePubcomp(exchange));
    EXPECT_TRUE(c.publishes(200).isEmpty());
    EXPECT_EQ(rig.broker->sessions().front()->records.size(), 3u);

    // QoS 2 push of Pump: identifiers stay taken until PUBCOMP, never 0
    rig.set(QStringLiteral("Pump"), QStringLiteral("1"));
    rig.broker->TimeSendTimer();
    p = c.next();
    ASSERT_TRUE(p && p->type() == PacketType::Publish);
    const mqtt::PublishFields first = *mqtt::readPublish(*p);
    EXPECT_EQ(first.qos, 2);
    EXPECT_NE(first.packetId, 0);
    rig.set(QStringLiteral("Pump"), QStringLiteral("2"));
    rig.broker->TimeSendTimer();
    p = c.next();
    ASSERT_TRUE(p);
    const mqtt::PublishFields second = *mqtt::readPublish(*p);
    EXPECT_NE(second.packetId, first.packetId);
    c.send(mqtt::writePubrec(first.packetId));
    p = c.next();
    ASSERT_TRUE(p && p->type() == PacketType::Pubrel);
    c.send(mqtt::writePubcomp(first.packetId) + mqtt::writePubrec(second.packetId));
    ASSERT_TRUE(c.next());
    c.send(mqtt::writePubcomp(second.packetId));
    EXPECT_TRUE(waitUntil([&] { return rig.broker->sessions().front()->inFlight.count() == 0; }));

    // "#" goes, "Pump" and "plant/+" stay: Fixed is no longer pushed
    c.send(mqtt::writeUnsubscribe({11, {{QStringLiteral("#"), 0}}}));
    p = c.next();
    ASSERT_TRUE(p && p->type() == PacketType::Unsuback);
    EXPECT_EQ(*mqtt::readAck(*p), 11);
    rig.set(QStringLiteral("Pump"), QStringLiteral("3"));
    rig.set(QStringLiteral("Fixed"), QStringLiteral("6"));
    rig.broker->TimeSendTimer();
    const QStringList got = c.publishes();
    EXPECT_EQ(got, QStringList{QStringLiteral("Pump=3")});
    c.send(mqtt::writeUnsubscribe({12, {{QStringLiteral("Pump"), 0}}}));
    ASSERT_TRUE(c.next());
    rig.set(QStringLiteral("Pump"), QStringLiteral("4"));
    rig.broker->TimeSendTimer();
    EXPECT_TRUE(c.publishes().isEmpty());
    ASSERT_EQ(rig.broker->sessions().front()->records.size(), 1u); // Tank through "plant/+"
    EXPECT_EQ(rig.broker->sessions().front()->records.front().topicText, QStringLiteral("plant/tank"));
}

TEST_F(BrokerTest, SilentSessionIsClosedAfterOneAndAHalfKeepAlives)
{
    // A keep-alive of 2 s leaves a loaded machine time to answer the pings
    // of the session that keeps talking.
    start();
    QElapsedTimer t;
    t.start();
    RawClient silent(rig.port);
    ASSERT_EQ(silent.login(QStringLiteral("reader"), QStringLiteral("look"), QStringLiteral("silent"), 2), 0);
    RawClient pinging(rig.port);
    ASSERT_EQ(pinging.login(QStringLiteral("reader"), QStringLiteral("look"), QStringLiteral("pinging"), 2), 0);
    RawClient noKeepAlive(rig.port);
    ASSERT_EQ(noKeepAlive.login(QStringLiteral("reader"), QStringLiteral("look"), QStringLiteral("noKeepAlive"), 0), 0);
    bool silentClosed = false;
    while (t.elapsed() < 6000) {
        rig.broker->TimeSendTimer();
        pinging.send(mqtt::writePingreq());
        std::optional<mqtt::Packet> p = pinging.next(1000);
        ASSERT_TRUE(p && p->type() == PacketType::Pingresp);
        if (silent.socket.state() == QAbstractSocket::UnconnectedState && !silentClosed) {
            silentClosed = true;
            EXPECT_GE(t.elapsed(), 2000);
        }
    }
    EXPECT_TRUE(silentClosed);
    EXPECT_EQ(pinging.socket.state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(noKeepAlive.socket.state(), QAbstractSocket::ConnectedState);
    EXPECT_TRUE(brokerLogText().contains(QStringLiteral("silent for 1.5 times its keep-alive of 2 s")));
}

// Each bad input closes its own session with a log line; a subscriber
// beside it keeps getting its values.
TEST_F(BrokerTest, BadInputClosesOnlyThatSession)
{
    BuiltInBroker::Limits limits;
    limits.connectWaitMs = 300;
    limits.maxFilters = 4;
    limits.maxSubscribesPerSecond = 20;
    start(limits);
    auto bystander = subscriber(QStringLiteral("Pump"));
    rig.broker->TimeSendTimer();
    ASSERT_EQ(bystander->publishes(), QStringList{QStringLiteral("Pump=0")});

    QByteArray flood;
    for (int i = 0; i < 6; ++i) flood += mqtt::writeSubscribe(quint16(i + 1), QStringLiteral("f%1").arg(i), 0);
    QByteArray same; // one filter again and again
    for (int i = 0; i < 30; ++i) same += mqtt::writeSubscribe(quint16(i + 1), QStringLiteral("Pump"), 0);
    QByteArray huge("\x30\x80\x80\x11", 4); // a remaining length of 278528
    const QByteArray login = RawClient::connectPacket(QStringLiteral("writer"), QStringLiteral("secret"), QStringLiteral("bad"));
    struct Case {
        const char* name;
        QByteArray bytes;
        bool afterLogin;
        const char* logged;
    } cases[] = {
        {"publish first", mqtt::writePublish({QStringLiteral("Pump"), 1, "9", false, 1, false}), false, "a first packet that is not CONNECT"},
        {"ping first", mqtt::writePingreq(), false, "a first packet that is not CONNECT"},
        {"five length bytes", QByteArray("\x10\xFF\xFF\xFF\xFF\x01", 6), false, "a remaining length over four bytes"},
        {"over the cap", huge, true, "a packet above 256 KiB"},
        {"truncated connect", QByteArray("\x10\x03\x00\x04M", 5), false, "a malformed CONNECT"},
        {"second connect", login, true, "a second CONNECT"},
        {"filter flood", flood, true, "more than 4 topic filters"},
        {"subscribe flood", same, true, "more than 20 SUBSCRIBE and UNSUBSCRIBE packets in a second"},
        {"reserved type", QByteArray("\xF0\x00", 2), true, "a packet of type 15"},
        {"connack from a client", QByteArray("\x20\x02\x00\x00", 4), true, "a packet of type 2"},
        {"publish qos 3", QByteArray("\x36\x05\x00\x01x\x00\x01", 7), true, "a malformed PUBLISH"},
        {"publish to +", mqtt::writePublish({QStringLiteral("Pump/+"), 0, "9", false, 0, false}), true, "a PUBLISH to a topic with a wildcard or a NUL"},
        {"publish to #", mqtt::writePublish({QStringLiteral("#"), 1, "9", false, 1, false}), true, "a PUBLISH to a topic with a wildcard or a NUL"},
        {"publish to a NUL", QByteArray("\x30\x07\x00\x04Pu\x00p9", 9), true, "a PUBLISH to a topic with a wildcard or a NUL"},
        {"never sends", QByteArray(), false, "no CONNECT within 0.3 s"},
    };
    int value = 0;
    int n = 0;
    for (const Case& c : cases) {
        // each from an address of its own: what is closed before a login
        // counts toward its address's limit
        RawClient bad(rig.port, QHostAddress(QStringLiteral("127.0.1.%1").arg(++n)));
        if (c.afterLogin) ASSERT_EQ(bad.login(QStringLiteral("writer"), QStringLiteral("secret"), QStringLiteral("bad")), 0) << c.name;
        if (!c.bytes.isEmpty()) bad.send(c.bytes);
        EXPECT_TRUE(rig.tickUntil([&] { return bad.socket.state() == QAbstractSocket::UnconnectedState; })) << c.name;
        EXPECT_TRUE(brokerLogText().contains(QLatin1String(c.logged))) << c.name;
        EXPECT_EQ(rig.value(QStringLiteral("Pump")), QString::number(value)) << c.name << ": nothing was stored";
        rig.set(QStringLiteral("Pump"), QString::number(++value));
        rig.broker->TimeSendTimer();
        EXPECT_EQ(bystander->publishes(), QStringList{QStringLiteral("Pump=%1").arg(value)}) << c.name;
    }
    EXPECT_TRUE(waitUntil([&] { return rig.broker->sessionCount() == 1; }));
}

// A database error inside a login (here the user table is gone when a
// plain-text password is to be stored as its hash) is logged; the login,
// whose password matched, and the other sessions are served on.
TEST_F(BrokerTest, DatabaseErrorInsideALoginIsLogged)
{
    start();
    auto bystander = subscriber(QStringLiteral("Pump"));
    rig.broker->TimeSendTimer(); // the first push, whether or not the push timer came first
    ASSERT_EQ(bystander->publishes(), QStringList{QStringLiteral("Pump=0")});
    rig.exec(QStringLiteral("DROP TABLE TagUser"));
    RawClient c(rig.port);
    EXPECT_EQ(c.login(QStringLiteral("writer"), QStringLiteral("secret")), 0);
    // the hash is stored off the main thread; its line follows
    EXPECT_TRUE(waitUntil([] { return brokerLogText().contains(QStringLiteral("Problme ")); }, 30000));
    EXPECT_FALSE(brokerLogText().contains(QStringLiteral("secret"))) << "no password in the log";
    rig.set(QStringLiteral("Pump"), QStringLiteral("5"));
    rig.broker->TimeSendTimer();
    EXPECT_EQ(bystander->publishes(), QStringList{QStringLiteral("Pump=5")});
}

// Another program holds the configuration file while users log in, one of
// them with a plain-text password whose hash is to replace it: the logins
// are answered while the file is held, no line tells of a fault, and the
// hash reaches the row once the file is free.
TEST_F(BrokerTest, LoginsWhileAnotherProgramHoldsTheFileAreServed)
{
    start();
    const QString path = ConfigDatabase::pathOf(rig.db);
    HeldFile holder(path);
    ASSERT_TRUE(holder.held());
    for (const auto& [user, password] : {std::pair{QStringLiteral("writer"), QStringLiteral("secret")},
                                         std::pair{QStringLiteral("reader"), QStringLiteral("look")}}) {
        RawClient c(rig.port);
        EXPECT_EQ(c.login(user, password), 0) << user.toStdString();
        EXPECT_FALSE(c.closed(300)) << user.toStdString() << ": the session goes on";
    }
    holder.release();
    const auto stored = [&] {
        QSqlQuery q(rig.db);
        return q.exec(QStringLiteral("SELECT UserPassword FROM TagUser WHERE UserName = 'writer'")) && q.next() ? q.value(0).toString()
                                                                                                             : QString();
    };
    EXPECT_TRUE(waitUntil([&] { return PasswordHash::isHash(stored()); }, 30000)) << "stored: " << stored().toStdString();
    EXPECT_FALSE(brokerLogText().contains(QStringLiteral("Problme "))) << brokerLogText().toStdString();
}

// A client that stops reading: its unsent bytes pass the cap, it is closed,
// and the others are served on.
TEST_F(BrokerTest, SessionThatDoesNotReadIsClosed)
{
    const QString big(200, QLatin1Char('x'));
    rig.db.transaction();
    for (int i = 0; i < 2000; ++i) rig.variable(QStringLiteral("V%1").arg(i), big + QString::number(i));
    rig.db.commit();
    BuiltInBroker::Limits limits;
    limits.maxUnsentBytes = 256 * 1024;
    start(limits);
    auto reading = subscriber(QStringLiteral("Pump"));

    // a peer that subscribes to everything and never reads, with a small receive buffer
    NonReaders stuck(rig.port,
                     {RawClient::connectPacket(QStringLiteral("reader"), QStringLiteral("look"), QStringLiteral("stuck"), 0) +
                      mqtt::writeSubscribe(1, QStringLiteral("#"), 0)},
                     30);
    ASSERT_TRUE(stuck.started());
    int round = 0;
    EXPECT_TRUE(rig.tickUntil([&] {
        for (int i = 0; i < 2000; ++i) rig.registry.store(rig.registry.indexOf(QStringLiteral("V%1").arg(i)), big + QString::number(round));
        ++round;
        return brokerLogText().contains(QStringLiteral("bytes wait for a client that does not read"));
    }, 15000));
    stuck.end();
    rig.set(QStringLiteral("Pump"), QStringLiteral("8"));
    rig.broker->TimeSendTimer();
    const QStringList got = reading->publishes();
    EXPECT_TRUE(got.contains(QStringLiteral("Pump=8"))) << got.join(' ').toStdString();
}

// Clients that do not read, each far below its own limit: when all of them
// together hold too much, the one holding the most is closed and logged,
// and the others are served on.
TEST_F(BrokerTest, SessionsThatDoNotReadAreBoundedTogether)
{
    const QString big(200, QLatin1Char('x'));
    rig.db.transaction();
    for (int i = 0; i < 1500; ++i) rig.variable(QStringLiteral("many/%1").arg(i), big);
    for (int i = 0; i < 300; ++i) rig.variable(QStringLiteral("few/%1").arg(i), big);
    rig.db.commit();
    BuiltInBroker::Limits limits;
    limits.maxUnsentBytes = 1024 * 1024 * 1024;
    limits.maxTotalUnsentBytes = 2 * 1024 * 1024;
    start(limits);
    auto reading = subscriber(QStringLiteral("Pump"));

    // two peers that subscribe and never read, with small receive buffers:
    // one to every variable, one to a few
    QList<QByteArray> hellos;
    for (const auto& [id, filter] : {std::pair{"stuck-all", "#"}, std::pair{"stuck-few", "few/#"}})
        hellos << RawClient::connectPacket(QStringLiteral("reader"), QStringLiteral("look"), QLatin1String(id), 0) +
                      mqtt::writeSubscribe(1, QLatin1String(filter), 0);
    NonReaders stuck(rig.port, hellos, 30);
    ASSERT_TRUE(stuck.started());
    const auto serving = [&](const QString& id) {
        for (const auto& s : rig.broker->sessions())
            if (s->row.clientName == id) return s->stage == broker::BrokerSession::Stage::LoggedIn;
        return false;
    };
    ASSERT_TRUE(rig.tickUntil([&] { return serving(QStringLiteral("stuck-all")) && serving(QStringLiteral("stuck-few")); }));
    int round = 0;
    const QString line = QStringLiteral("when all sessions together hold more than %1 bytes").arg(limits.maxTotalUnsentBytes);
    ASSERT_TRUE(rig.tickUntil([&] {
        ++round;
        for (int i = 0; i < 1500; ++i) rig.set(QStringLiteral("many/%1").arg(i), big + QString::number(round));
        for (int i = 0; i < 300; ++i) rig.set(QStringLiteral("few/%1").arg(i), big + QString::number(round));
        return brokerLogText().contains(line);
    }, 15000));
    EXPECT_FALSE(serving(QStringLiteral("stuck-all")));
    EXPECT_TRUE(serving(QStringLiteral("stuck-few")));
    qint64 total = 0;
    for (const auto& s : rig.broker->sessions())
        if (s->serving()) total += s->socket->bytesToWrite();
    EXPECT_LE(total, limits.maxTotalUnsentBytes);
    rig.set(QStringLiteral("Pump"), QStringLiteral("8"));
    rig.broker->TimeSendTimer();
    const QStringList got = reading->publishes();
    EXPECT_TRUE(got.contains(QStringLiteral("Pump=8"))) << got.join(' ').toStdString();
}

// A session the broker closes while its client does not read keeps its
// unsent bytes only for a while: whatever closed it (silence, a second
// CONNECT, a malformed packet), the connection is cut when they have not
// left within the bound, and nothing is held for it any more.
TEST_F(BrokerTest, ClosedSessionThatDoesNotReadIsCutInTime)
{
    const QString big(200, QLatin1Char('x'));
    rig.db.transaction();
    for (int i = 0; i < 2000; ++i) rig.variable(QStringLiteral("V%1").arg(i), big);
    rig.db.commit();
    BuiltInBroker::Limits limits;
    limits.maxUnsentBytes = 1024 * 1024 * 1024;
    limits.maxTotalUnsentBytes = 1024 * 1024 * 1024;
    limits.closingWaitMs = 1000;
    start(limits);
    struct Case {
        const char* name;
        int keepAlive;
        QByteArray trigger; // sent once the bytes wait
        const char* logged;
    } cases[] = {
        {"silence", 1, {}, "silent for 1.5 times its keep-alive"},
        {"second CONNECT", 0, RawClient::connectPacket(QStringLiteral("reader"), QStringLiteral("look")), "a second CONNECT"},
        {"malformed", 0, QByteArray::fromHex("30ffffffff01"), "a remaining length over four bytes"},
    };
    int round = 0;
    for (const Case& c : cases) {
        const QString id = QStringLiteral("stuck-%1").arg(++round);
        const QByteArray hello = RawClient::connectPacket(QStringLiteral("reader"), QStringLiteral("look"), id, c.keepAlive) +
                                 mqtt::writeSubscribe(1, QStringLiteral("#"), 0);
        // a peer that subscribes to everything and never reads, with a small receive buffer
        const QString script = QStringLiteral(
            "import socket,sys,time\n"
            "s=socket.socket()\n"
            "s.setsockopt(socket.SOL_SOCKET,socket.SO_RCVBUF,4096)\n"
            "s.connect(('127.0.0.1',%1))\n"
            "s.sendall(bytes.fromhex('%2'))\n"
            "sys.stdin.readline()\n"
            "s.sendall(bytes.fromhex('%3'))\n"
            "time.sleep(60)\n").arg(rig.port).arg(QString::fromLatin1(hello.toHex()), QString::fromLatin1(c.trigger.toHex()));
        QProcess stuck;
        stuck.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script});
        ASSERT_TRUE(stuck.waitForStarted(5000)) << c.name;
        const auto kill = qScopeGuard([&] {
            stuck.kill();
            stuck.waitForFinished(3000);
        });
        const auto session = [&]() -> const broker::BrokerSession* {
            for (const auto& s : rig.broker->sessions())
                if (s->row.clientName == id && s->stage != broker::BrokerSession::Stage::Gone) return s.get();
            return nullptr;
        };
        ASSERT_TRUE(rig.tickUntil([&] { return session() && !session()->records.empty(); })) << c.name;
        // values change until far more waits than the kernel takes
        ASSERT_TRUE(rig.tickUntil([&] {
            ++round;
            for (int i = 0; i < 2000; ++i) rig.set(QStringLiteral("V%1").arg(i), big + QString::number(round));
            return !session() || session()->socket->bytesToWrite() > 1024 * 1024 || !session()->serving();
        }, 15000)) << c.name;
        stuck.write("\n");
        ASSERT_TRUE(rig.tickUntil([&] { return brokerLogText().contains(QLatin1String(c.logged)); })) << c.name;
        // closed with its bytes still waiting...
        ASSERT_TRUE(session()) << c.name;
        EXPECT_EQ(session()->stage, broker::BrokerSession::Stage::Closing) << c.name;
        EXPECT_GT(session()->socket->bytesToWrite(), 0) << c.name;
        // ...and cut when they have not left within the bound
        EXPECT_TRUE(rig.tickUntil([&] { return !session(); }, limits.closingWaitMs + 5000)) << c.name;
        EXPECT_EQ(rig.broker->sessionCount(), 0) << c.name;
    }
}

} // namespace
} // namespace qr::test
