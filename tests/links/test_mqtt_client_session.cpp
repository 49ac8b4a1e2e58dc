// The client session against a broker stand-in that checks every byte: the
// CONNECT, the subscription chain, keep-alive, acknowledgements both ways,
// retransmission, refusal and hostile input.
#include "MqttTestKit.h"
#include "links/mqtt/Connect.h"
#include "platform/Clock.h"
#include "registry/ValueProducer.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

namespace qr::test {
namespace {

using mqtt::MqttClient;

class ClientSessionTest : public ::testing::Test {
protected:
    // Starts the client on the fake broker and answers its CONNECT.
    void connect(QStringList topics = {}, int connackCode = 0)
    {
        rig.client->start(planFor(QStringLiteral("127.0.0.1"), broker.port(), topics, 1));
        ASSERT_TRUE(broker.accept());
        connectPacket = broker.packet();
        ASSERT_EQ(quint8(connectPacket[0]), 0x10);
        ASSERT_TRUE(waitUntil([&] { return rig.connected(); }));
        broker.send(hex("200200") + QByteArray(1, char(connackCode)));
        broker.received.clear();
    }

    ClientRig rig;
    FakeBroker broker;
    LogFolder log;
    QByteArray connectPacket;
};

TEST_F(ClientSessionTest, ConnectThenSubscriptionsOneAfterAnotherPerSuback)
{
    connect({QStringLiteral("a/b"), QStringLiteral("c"), QStringLiteral("d/#")});
    // CONNECT: "MQTT" level 4, clean session, keep alive 60, the client id
    EXPECT_EQ(connectPacket.toHex(), (hex("101a" "00044d515454" "04" "02" "003c" "000e") + "quantrove-test").toHex());
    EXPECT_EQ(broker.packet().toHex(), hex("8208" "0001" "0003612f62" "01").toHex());
    EXPECT_TRUE(broker.drain().isEmpty()); // the next waits for its SUBACK
    broker.send(hex("9003000101"));
    EXPECT_EQ(broker.packet().toHex(), hex("8206" "0001" "000163" "01").toHex());
    broker.send(hex("9003000101"));
    EXPECT_EQ(broker.packet().toHex(), hex("8208" "0001" "0003642f23" "01").toHex());
    broker.send(hex("9003000101"));
    EXPECT_TRUE(broker.drain().isEmpty());
    EXPECT_EQ(rig.client->subscribeList().acknowledged, 3);
    EXPECT_EQ(rig.lastColour(), MqttClient::Up);
    EXPECT_TRUE(rig.client->keepAliveTimer()->enabled());
    EXPECT_EQ(rig.client->keepAliveTimer()->interval(), 60000);
}

TEST_F(ClientSessionTest, FailedSubackStopsTheChainAndZeroSubscriptionsSendNone)
{
    connect({QStringLiteral("a"), QStringLiteral("b")});
    broker.packet();
    broker.send(hex("9003000180"));
    EXPECT_TRUE(broker.drain().isEmpty());
    EXPECT_TRUE(log.text().contains(QStringLiteral("Subscribe Topic Error")));
}

TEST(ClientSubscriptions, ATopicOfBlanksOnlyIsSkippedWithOneLogLine)
{
    // plan -> the topics subscribed, in order, one SUBACK each
    const struct {
        QStringList plan;
        QList<QByteArray> subscribed;
        QStringList logged; // plan positions of blanks only
    } cases[] = {
        {{"a", "   ", "c"}, {"a", "c"}, {"2"}},
        {{" ", "a", "\t"}, {"a"}, {"1", "3"}},
        {{"  ", " "}, {}, {"1", "2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plan.join('|').toStdString());
        ClientRig rig;
        FakeBroker broker;
        LogFolder log;
        rig.client->start(planFor(QStringLiteral("127.0.0.1"), broker.port(), c.plan, 1));
        ASSERT_TRUE(broker.accept());
        broker.packet(); // CONNECT
        ASSERT_TRUE(waitUntil([&] { return rig.connected(); }));
        broker.send(hex("20020000"));
        for (const QByteArray& topic : c.subscribed) {
            const QByteArray p = broker.packet();
            ASSERT_EQ(quint8(p.isEmpty() ? 0 : p[0]), 0x82);
            EXPECT_EQ(p.mid(6, topic.size()), topic);
            broker.send(hex("9003000101"));
        }
        EXPECT_TRUE(broker.drain().isEmpty());
        EXPECT_EQ(rig.client->subscribeList().acknowledged, int(c.plan.size()));
        for (const QString& n : c.logged)
            EXPECT_EQ(log.text().count(QStringLiteral("MQTT subscription %1 has a topic of blanks only; it is skipped\n").arg(n)), 1)
                << log.text().toStdString();
        // a reconnection walks the plan again without telling it twice
        broker.peer->close();
        ASSERT_TRUE(waitUntil([&] { return !rig.connected(); }));
        rig.connection()->reconnectTimer()->fire();
        ASSERT_TRUE(broker.accept());
        broker.packet();
        broker.send(hex("20020000"));
        for (int i = 0; i < c.subscribed.size(); ++i) {
            broker.packet();
            broker.send(hex("9003000101"));
        }
        broker.drain();
        EXPECT_EQ(rig.client->subscribeList().acknowledged, int(c.plan.size()));
        EXPECT_EQ(log.text().count(QStringLiteral("has a topic of blanks only")), c.logged.size());
    }
}

TEST_F(ClientSessionTest, PublishOnlyClientSubscribesNothingAndPingsOnTheKeepAliveTick)
{
    connect();
    EXPECT_TRUE(broker.drain().isEmpty());
    MarkedTimer* ping = rig.client->keepAliveTimer();
    ASSERT_TRUE(ping);
    EXPECT_EQ(ping->objectName(), QStringLiteral("PingData0"));
    ping->fire();
    EXPECT_EQ(broker.packet().toHex(), QByteArray("c000"));
}

TEST_F(ClientSessionTest, KeepAliveOfZeroRunsNoTimer)
{
    MqttClientPlan plan = planFor(QStringLiteral("127.0.0.1"), broker.port());
    plan.keepAliveSeconds = 0;
    rig.client->start(plan);
    ASSERT_TRUE(broker.accept());
    EXPECT_EQ(broker.packet().mid(10, 2).toHex(), QByteArray("0000")); // keep alive 0 in the CONNECT
    broker.send(hex("20020000"));
    ASSERT_TRUE(waitUntil([&] { return rig.lastColour() == MqttClient::Up; }));
    EXPECT_FALSE(rig.client->keepAliveTimer()->enabled());
}

TEST_F(ClientSessionTest, ReceivedQos1And2AreAcknowledgedAndStored)
{
    rig.addVariable(QStringLiteral("Temp"));
    rig.subscribeVariable(QStringLiteral("s/t"), QStringLiteral("Temp"));
    connect();
    // QoS 1 on a subscribed topic, QoS 2 on a topic no variable uses, in one chunk
    broker.send(hex("3209" "0003732f74" "0102" "3432") + hex("340a" "00036f2f78" "0203" "313233"));
    EXPECT_EQ(broker.packet().toHex(), QByteArray("40020102"));
    EXPECT_EQ(broker.packet().toHex(), QByteArray("50020203"));
    EXPECT_EQ(rig.registry.IsiData(rig.registry.indexOf(QStringLiteral("Temp"))), QStringLiteral("42"));
    broker.send(hex("62020203"));
    EXPECT_EQ(broker.packet().toHex(), QByteArray("70020203"));
}

TEST_F(ClientSessionTest, Qos1IsRetransmittedOnceWithDupThenGivenUp)
{
    connect();
    rig.client->publish(QStringLiteral(" q/one "), QStringLiteral("7"), 0, 0, 1, 1);
    const QByteArray first = broker.packet();
    EXPECT_EQ(first.toHex(), hex("330a" "0005712f6f6e65" "0001" "37").toHex()); // identifier 1, never 0
    ASSERT_EQ(rig.client->MyLogData().count(), 1);
    MarkedTimer* timer = rig.client->retransmitTimer(1);
    ASSERT_TRUE(timer);
    EXPECT_TRUE(timer->enabled());
    timer->fire();
    EXPECT_EQ(broker.packet().toHex(), hex("3a0a" "0005712f6f6e65" "0001" "37").toHex()); // DUP, no RETAIN
    EXPECT_EQ(rig.client->MyLogData().find(1)->DUP, 1);
    timer->fire();
    EXPECT_TRUE(broker.drain().isEmpty());
    EXPECT_EQ(rig.client->MyLogData().count(), 0);
    EXPECT_FALSE(rig.client->retransmitTimer(1));
    EXPECT_TRUE(log.text().contains(QStringLiteral("TALVO Quantrove Cannot Publish q/one With Message 7 to MQTT Broker")));
}

TEST_F(ClientSessionTest, GivenUpLongValueIsQuotedCutInTheLog)
{
    connect();
    rig.client->publish(QStringLiteral("q/big"), QString(102400, QLatin1Char('x')), 0, 0, 1, 1);
    broker.packet();
    MarkedTimer* timer = rig.client->retransmitTimer(1);
    ASSERT_TRUE(timer);
    timer->fire();
    broker.packet();
    timer->fire();
    const QString shown = QStringLiteral("With Message ") + QString(200, QLatin1Char('x')) + QStringLiteral("... [cut, 102400 characters] to MQTT Broker");
    EXPECT_TRUE(log.text().contains(shown));
    for (const QString& line : log.text().split(QLatin1Char('\n'))) EXPECT_LT(line.size(), 400);
}

TEST_F(ClientSessionTest, AcknowledgementsEndTheFlightAndIdentifiersAreNeverReusedInFlight)
{
    connect();
    for (int i = 0; i < 3; ++i) rig.client->publish(QStringLiteral("q"), QString::number(i), 5, 0, i == 2 ? 2 : 1, 0);
    std::vector<int> ids;
    for (int i = 0; i < 3; ++i) {
        const QByteArray p = broker.packet();
        ids.push_back((quint8(p[5]) << 8) | quint8(p[6]));
    }
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3}));
    broker.send(hex("40020001")); // PUBACK 1
    broker.send(hex("50020003")); // PUBREC 3
    EXPECT_EQ(broker.packet().toHex(), QByteArray("62020003"));
    EXPECT_TRUE(waitUntil([&] { return rig.client->MyLogData().count() == 1; }));
    EXPECT_FALSE(rig.client->retransmitTimer(1));
    EXPECT_FALSE(rig.client->retransmitTimer(3));
    EXPECT_TRUE(rig.client->retransmitTimer(2));
    // QoS 0: no identifier, no row, no timer
    rig.client->publish(QStringLiteral("q"), QStringLiteral("z"), 9, 0, 0, 0);
    EXPECT_EQ(broker.packet().toHex(), hex("3004" "000171" "7a").toHex());
    EXPECT_EQ(rig.client->MyLogData().count(), 1);
}

// Publishes on one topic follow the payload template and obfuscation maps
// as they change between messages, and a short packet after a long one
// carries only its own bytes.
TEST_F(ClientSessionTest, RepeatedPublishesFollowChangesOfTheTopicMaps)
{
    connect();
    const QString topic = QStringLiteral(" p/t ");
    rig.client->publish(topic, QStringLiteral(" 1.25 "), 0, 0, 0, 0);
    EXPECT_EQ(broker.packet().toHex(), hex("3009" "0003702f74" "312e3235").toHex());
    rig.registry.FormatList.append(QStringLiteral("p/t"), QStringLiteral("#0.0"));
    rig.client->publish(topic, QStringLiteral("1.25"), 0, 0, 0, 0);
    EXPECT_EQ(broker.packet().toHex(), hex("3008" "0003702f74" "312e33").toHex()) << "the new template applies";
    rig.registry.FormatList.setValue(0, QString());
    rig.client->publish(topic, QString(300, QLatin1Char('x')), 0, 0, 0, 0);
    EXPECT_EQ(broker.packet().size(), 1 + 2 + 2 + 3 + 300) << "an emptied template no longer applies";
    rig.client->publish(topic, QStringLiteral("2"), 0, 0, 0, 0);
    EXPECT_EQ(broker.packet().toHex(), hex("3006" "0003702f74" "32").toHex());
    rig.subscribeVariable(QStringLiteral("p/t"), QStringLiteral("V"));
    rig.registry.EncryptorList.setValue(0, QStringLiteral("4321"));
    rig.client->publish(topic, QStringLiteral("2"), 0, 0, 0, 0);
    const QByteArray secret = broker.packet().mid(2 + 2 + 3);
    EXPECT_EQ(mqtt::DecryptStr(secret, 4321, rig.client->cipherKeys()).value_or(QString()), QStringLiteral("2"))
        << "the new obfuscation key applies";
}

TEST_F(ClientSessionTest, RefusedConnackReleasesTheClient)
{
    connect({}, 5);
    EXPECT_TRUE(broker.peerClosed());
    EXPECT_EQ(rig.client->state(), MqttPublisher::State::NoClient);
    EXPECT_FALSE(rig.client->keepAliveTimer()->enabled());
    EXPECT_TRUE(log.text().contains(QStringLiteral("Cannot access to MQTT Broker, Please Check your configuration..")));
    rig.client->publish(QStringLiteral("q"), QStringLiteral("1"), 1, 0, 1, 0); // nothing, no crash
}

// A CONNACK with a code MQTT reserves (6 to 255, or garbled bytes that frame
// as one) accepts nothing: the connection is closed as a lost one, red and
// logged once, nothing is subscribed and no keep-alive runs, and the
// reconnection tries again until the broker accepts.
TEST_F(ClientSessionTest, ConnackWithAReservedCodeIsARefusalRetriedByTheReconnection)
{
    rig.client->start(planFor(QStringLiteral("127.0.0.1"), broker.port(), {QStringLiteral("a")}, 1));
    const QString name = QStringLiteral("127.0.0.1:%1").arg(broker.port());
    for (const int code : {6, 0x80, 255}) {
        SCOPED_TRACE(code);
        ASSERT_TRUE(broker.accept());
        EXPECT_EQ(quint8(broker.packet()[0]), 0x10);
        ASSERT_TRUE(waitUntil([&] { return rig.connected(); }));
        broker.send(hex("200200") + QByteArray(1, char(code)));
        EXPECT_TRUE(broker.peerClosed());
        ASSERT_TRUE(waitUntil([&] { return !rig.connected(); }));
        EXPECT_TRUE(broker.drain().isEmpty()); // no SUBSCRIBE went out
        EXPECT_EQ(rig.lastColour(), MqttClient::Failed);
        EXPECT_FALSE(rig.client->keepAliveTimer()->enabled());
        EXPECT_EQ(rig.client->state(), MqttPublisher::State::Disconnected);
        MarkedTimer* wait = rig.connection()->reconnectTimer();
        ASSERT_TRUE(wait->enabled());
        wait->fire();
    }
    ASSERT_TRUE(broker.accept());
    EXPECT_EQ(quint8(broker.packet()[0]), 0x10);
    broker.send(hex("20020000"));
    EXPECT_EQ(broker.packet().toHex(), hex("8206" "0001" "000161" "01").toHex());
    EXPECT_EQ(rig.lastColour(), MqttClient::Up);

    const QString text = log.text();
    EXPECT_EQ(text.count(QStringLiteral("; MQTT Broker %1 refused the CONNECT with the unknown code 6; the connection is closed\n")
                             .arg(name)),
              1)
        << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("refused the CONNECT")), 1) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("; Connection to MQTT Broker %1 lost\n").arg(name)), 1) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("; Connection to MQTT Broker %1 made again\n").arg(name)), 1) << text.toStdString();
}

TEST_F(ClientSessionTest, HostileInputClosesTheConnectionWithoutHarm)
{
    const QByteArray faults[] = {
        hex("30ffffffff01"),                        // a fifth remaining-length byte
        QByteArray(1, '\x30') + QByteArray::fromHex("808010"), // 256 KiB and more announced
        hex("3005" "000a616263"),                   // topic longer than the packet
        hex("3603" "000161"),                       // QoS 3
        hex("2001" "00"),                           // truncated CONNACK
        hex("4001" "00"),                           // truncated PUBACK
    };
    for (const QByteArray& fault : faults) {
        FakeBroker peer;
        ClientRig client;
        MqttClientPlan plan = planFor(QStringLiteral("127.0.0.1"), peer.port());
        plan.connect.AutoReconnect = false;
        client.client->start(plan);
        ASSERT_TRUE(peer.accept());
        peer.packet();
        peer.send(hex("20020000"));
        peer.send(fault);
        EXPECT_TRUE(peer.peerClosed()) << fault.toHex().toStdString();
        EXPECT_TRUE(waitUntil([&] { return !client.connected(); }));
        EXPECT_EQ(client.lastColour(), MqttClient::Failed);
        // the client object stays and can be used again
        EXPECT_EQ(client.client->state(), MqttPublisher::State::Disconnected);
    }
    EXPECT_TRUE(log.text().contains(QStringLiteral("the connection is closed")));
}

// A broker that sends the same malformed answer at every reconnection (every
// 5 s) is told once per kind, not once per retry: a minute of retries logs
// the fault and the loss once, and the count of the repeats is told when the
// fault changes: a connection that stays up, another fault, or a loss for
// another cause.
// A broker that accepts the connection and closes it at once (another client
// took the client id over) is told in the same way.
TEST(ClientAnswerFaults, RepeatedMalformedAnswerIsLoggedOncePerKindWithACount)
{
    ManualClock clock;
    Clock::install(&clock);
    const auto restore = qScopeGuard([] { Clock::install(nullptr); });
    enum class End { StaysUp, OtherFault, BrokerCloses };
    const QString sent = QStringLiteral("MQTT Broker %1 sent %2; the connection is closed");
    const QString sentAgain = QStringLiteral("MQTT Broker %1 sent %2 %3 more times; the connection was closed each time");
    struct Case {
        const char* what;
        QByteArray answer; // after the CONNECT, at every retry
        bool close;        // and then the broker closes the connection
        QString first;     // the line of the first time
        QString again;     // the line that counts the repeats (%3)
        End end;
        int lost; // lines "lost" in all
    } cases[] = {
        {"truncated CONNACK", hex("2001" "00"), false, sent.arg(QStringLiteral("%1"), QStringLiteral("a truncated CONNACK")),
         sentAgain.arg(QStringLiteral("%1"), QStringLiteral("a truncated CONNACK")), End::StaysUp, 1},
        {"malformed PUBLISH", hex("20020000" "3005" "000a616263"), false, sent.arg(QStringLiteral("%1"), QStringLiteral("a malformed PUBLISH")),
         sentAgain.arg(QStringLiteral("%1"), QStringLiteral("a malformed PUBLISH")), End::OtherFault, 2},
        {"truncated PUBACK", hex("20020000" "4001" "00"), false, sent.arg(QStringLiteral("%1"), QStringLiteral("a truncated acknowledgement")),
         sentAgain.arg(QStringLiteral("%1"), QStringLiteral("a truncated acknowledgement")), End::BrokerCloses, 2},
        {"accepted and closed", hex("20020000"), true, QStringLiteral("MQTT Broker %1 closed the connection right after accepting it"),
         QStringLiteral("MQTT Broker %1 closed the connection right after accepting it %3 more times"), End::StaysUp, 1},
    };
    constexpr int Retries = 12; // a minute
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogFolder log;
        FakeBroker broker;
        ClientRig rig;
        rig.client->start(planFor(QStringLiteral("127.0.0.1"), broker.port(), {QStringLiteral("a")}, 1));
        for (int i = 0; i < Retries; ++i) {
            ASSERT_TRUE(broker.accept());
            EXPECT_EQ(quint8(broker.packet()[0]), 0x10);
            ASSERT_TRUE(waitUntil([&] { return rig.connected(); }));
            broker.send(c.answer);
            if (c.close) {
                ASSERT_TRUE(waitUntil([&] { return rig.lastColour() == MqttClient::Up; }));
                broker.peer->close();
            }
            ASSERT_TRUE(waitUntil([&] { return !rig.connected(); }));
            clock.advanceMs(5000);
            rig.connection()->reconnectTimer()->fire();
        }
        std::printf("%s: %lld log lines in a minute of retries\n", c.what, qint64(log.text().count(QLatin1Char('\n'))));
        ASSERT_TRUE(broker.accept());
        broker.packet();
        ASSERT_TRUE(waitUntil([&] { return rig.connected(); }));
        broker.send(hex("20020000"));
        ASSERT_TRUE(waitUntil([&] { return rig.lastColour() == MqttClient::Up; }));
        switch (c.end) {
        case End::StaysUp:
            clock.advanceMs(mqtt::AnswerFaultLog::SettleMs);
            rig.client->keepAliveTimer()->fire();
            break;
        case End::OtherFault: broker.send(hex("4001" "00")); break;
        case End::BrokerCloses:
            // a while after the CONNACK: a loss for another cause
            clock.advanceMs(mqtt::AnswerFaultLog::QuickLossMs);
            broker.peer->close();
            break;
        }
        if (c.end != End::StaysUp) ASSERT_TRUE(waitUntil([&] { return !rig.connected(); }));

        const QString text = log.text();
        const QString name = QStringLiteral("127.0.0.1:%1").arg(broker.port());
        EXPECT_EQ(text.count(QStringLiteral("; ") + c.first.arg(name) + QLatin1Char('\n')), 1) << text.toStdString();
        EXPECT_EQ(text.count(QStringLiteral("; ") + QString(c.again).replace(QStringLiteral("%3"), QString::number(Retries - 1)).arg(name) +
                             QLatin1Char('\n')),
                  1)
            << text.toStdString();
        EXPECT_EQ(text.count(QStringLiteral("; Connection to MQTT Broker %1 lost\n").arg(name)), c.lost) << text.toStdString();
        EXPECT_EQ(text.count(QStringLiteral("; Connection to MQTT Broker %1 made again\n").arg(name)), 1) << text.toStdString();
    }
}

// A broker with two faults that come in turn (a truncated CONNACK at one
// retry, a malformed PUBLISH after a good CONNACK at the next) is told once
// per kind as well: after the first two retries a minute of them adds no
// line, and the counts of both are told when the connection stays up.
TEST(ClientAnswerFaults, FaultsInTurnAreLoggedOncePerKind)
{
    ManualClock clock;
    Clock::install(&clock);
    const auto restore = qScopeGuard([] { Clock::install(nullptr); });
    const QByteArray answers[] = {hex("2001" "00"), hex("20020000" "3005" "000a616263")};
    constexpr int Retries = 12; // a minute
    LogFolder log;
    FakeBroker broker;
    ClientRig rig;
    rig.client->start(planFor(QStringLiteral("127.0.0.1"), broker.port(), {QStringLiteral("a")}, 1));
    qint64 afterTwo = 0;
    for (int i = 0; i < Retries; ++i) {
        ASSERT_TRUE(broker.accept());
        broker.packet();
        ASSERT_TRUE(waitUntil([&] { return rig.connected(); }));
        broker.send(answers[i % 2]);
        ASSERT_TRUE(waitUntil([&] { return !rig.connected(); }));
        clock.advanceMs(5000);
        rig.connection()->reconnectTimer()->fire();
        if (i == 1) afterTwo = log.text().count(QLatin1Char('\n'));
    }
    EXPECT_EQ(log.text().count(QLatin1Char('\n')), afterTwo) << log.text().toStdString();
    ASSERT_TRUE(broker.accept());
    broker.packet();
    ASSERT_TRUE(waitUntil([&] { return rig.connected(); }));
    broker.send(hex("20020000"));
    ASSERT_TRUE(waitUntil([&] { return rig.lastColour() == MqttClient::Up; }));
    clock.advanceMs(mqtt::AnswerFaultLog::SettleMs);
    rig.client->keepAliveTimer()->fire();

    const QString text = log.text();
    const QString name = QStringLiteral("127.0.0.1:%1").arg(broker.port());
    for (const QString kind : {QStringLiteral("a truncated CONNACK"), QStringLiteral("a malformed PUBLISH")}) {
        EXPECT_EQ(text.count(QStringLiteral("; MQTT Broker %1 sent %2; the connection is closed\n").arg(name, kind)), 1) << text.toStdString();
        EXPECT_EQ(text.count(QStringLiteral("; MQTT Broker %1 sent %2 %3 more times; the connection was closed each time\n")
                                 .arg(name, kind)
                                 .arg(Retries / 2 - 1)),
                  1)
            << text.toStdString();
    }
    // up at last: the log says so after its last loss
    EXPECT_GT(text.lastIndexOf(QStringLiteral("; Connection to MQTT Broker %1 made again\n").arg(name)),
              text.lastIndexOf(QStringLiteral("; Connection to MQTT Broker %1 lost\n").arg(name)))
        << text.toStdString();
}

TEST_F(ClientSessionTest, LostConnectionIsRedThenYellowWhileReconnecting)
{
    connect({QStringLiteral("a")});
    broker.packet();
    rig.state.ChartFeedReady = true;
    rig.registry.ValuesProduced = true;
    broker.peer->close();
    ASSERT_TRUE(waitUntil([&] { return !rig.connected(); }));
    EXPECT_FALSE(rig.state.ChartFeedReady);
    EXPECT_FALSE(rig.registry.ValuesProduced);
    EXPECT_EQ(rig.colours.at(rig.colours.size() - 2), MqttClient::Up); // the disconnect, then the loss
    EXPECT_EQ(rig.lastColour(), MqttClient::Failed);
    MarkedTimer* wait = rig.connection()->reconnectTimer();
    EXPECT_TRUE(wait->enabled());
    EXPECT_EQ(wait->interval(), 5000);
    wait->fire();
    EXPECT_EQ(rig.lastColour(), MqttClient::Reconnecting);
    ASSERT_TRUE(broker.accept());
    EXPECT_EQ(quint8(broker.packet()[0]), 0x10); // CONNECT again
    broker.send(hex("20020000"));
    EXPECT_EQ(broker.packet().toHex(), hex("8206" "0001" "000161" "01").toHex()); // the plan from its start
}

// A port that takes the connection and never answers the CONNECT does not
// hold the client on "connected" for ever: after the connection time-out the
// socket is closed as a lost connection, red and logged once, and the
// reconnection tries again until a broker answers.
TEST_F(ClientSessionTest, BrokerThatNeverAnswersTheConnectIsGivenUpAndRetried)
{
    MqttClientPlan plan = planFor(QStringLiteral("127.0.0.1"), broker.port(), {QStringLiteral("a")}, 1);
    plan.connectionTimeOutSeconds = 1;
    rig.client->start(plan);
    const QString name = QStringLiteral("127.0.0.1:%1").arg(broker.port());
    for (int attempt = 0; attempt < 2; ++attempt) {
        ASSERT_TRUE(broker.accept()) << attempt;
        EXPECT_EQ(quint8(broker.packet()[0]), 0x10) << attempt; // the CONNECT, left unanswered
        ASSERT_TRUE(waitUntil([&] { return rig.connected(); })) << attempt;
        QElapsedTimer held;
        held.start();
        ASSERT_TRUE(waitUntil([&] { return !rig.connected(); }, 4000)) << attempt;
        EXPECT_GE(held.elapsed(), 700) << attempt; // the time-out, not at once
        EXPECT_EQ(rig.lastColour(), MqttClient::Failed) << attempt;
        MarkedTimer* wait = rig.connection()->reconnectTimer();
        ASSERT_TRUE(wait->enabled()) << attempt;
        EXPECT_EQ(wait->interval(), 5000);
        wait->fire();
        EXPECT_EQ(rig.lastColour(), MqttClient::Reconnecting) << attempt;
    }
    // a broker that answers at last is used as usual
    ASSERT_TRUE(broker.accept());
    EXPECT_EQ(quint8(broker.packet()[0]), 0x10);
    broker.send(hex("20020000"));
    EXPECT_EQ(broker.packet().toHex(), hex("8206" "0001" "000161" "01").toHex());
    EXPECT_EQ(rig.lastColour(), MqttClient::Up);
    waitUntil([] { return false; }, 1500); // an accepted connection stays up past the time-out
    EXPECT_TRUE(rig.connected());

    const QString text = log.text();
    EXPECT_EQ(text.count(QStringLiteral("; MQTT Broker %1 did not answer the CONNECT; the connection is closed\n").arg(name)), 1)
        << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("; Connection to MQTT Broker %1 lost\n").arg(name)), 1) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("; Connection to MQTT Broker %1 made again\n").arg(name)), 1) << text.toStdString();
}

TEST_F(ClientSessionTest, ValuesRefusedWhileDisconnectedArePublishedOnceAfterTheReconnection)
{
    // each connection is up a while before the broker closes it
    ManualClock clock;
    Clock::install(&clock);
    const auto restore = qScopeGuard([] { Clock::install(nullptr); });
    connect({QStringLiteral("a")});
    broker.packet();
    broker.send(hex("9003000101"));
    clock.advanceMs(mqtt::AnswerFaultLog::QuickLossMs);
    broker.peer->close();
    ASSERT_TRUE(waitUntil([&] { return !rig.connected(); }));

    // two variables change while the link is down, the first one twice
    VariableRecord pressure, level;
    pressure.Notes = QStringLiteral("Pressure");
    pressure.PublishName = QStringLiteral("plant/pressure");
    level.Notes = QStringLiteral("Level");
    level.PublishName = QStringLiteral("plant/level");
    publishValueOnChange(pressure, 1, QStringLiteral("5"), rig.client.get());
    publishValueOnChange(level, 2, QStringLiteral("70"), rig.client.get());
    publishValueOnChange(pressure, 1, QStringLiteral("6"), rig.client.get());

    rig.connection()->reconnectTimer()->fire();
    ASSERT_TRUE(broker.accept());
    EXPECT_EQ(quint8(broker.packet()[0]), 0x10);
    broker.send(hex("20020000"));
    // each newest value once, oldest topic first, then the subscription
    auto publishOf = [](const QByteArray& topic, const QByteArray& payload) {
        return (QByteArray(1, char(0x30)) + char(2 + topic.size() + payload.size()) + char(0) + char(topic.size())
                + topic + payload)
            .toHex();
    };
    EXPECT_EQ(broker.packet().toHex(), publishOf("plant/pressure", "6"));
    EXPECT_EQ(broker.packet().toHex(), publishOf("plant/level", "70"));
    EXPECT_EQ(broker.packet().toHex(), hex("8206" "0001" "000161" "01").toHex());
    broker.send(hex("9003000101"));
    EXPECT_TRUE(broker.drain().isEmpty());

    // the next connection does not send them again
    clock.advanceMs(mqtt::AnswerFaultLog::QuickLossMs);
    broker.peer->close();
    ASSERT_TRUE(waitUntil([&] { return !rig.connected(); }));
    rig.connection()->reconnectTimer()->fire();
    ASSERT_TRUE(broker.accept());
    broker.packet();
    broker.send(hex("20020000"));
    EXPECT_EQ(quint8(broker.packet().left(1).toHex().toInt(nullptr, 16)), 0x82);
    EXPECT_TRUE(broker.drain().isEmpty());

    // the operator can follow the link in the file log
    const QString text = log.text();
    const QString name = QStringLiteral("127.0.0.1:%1").arg(broker.port());
    EXPECT_EQ(text.count(QStringLiteral("; Connection to MQTT Broker %1 lost\n").arg(name)), 2) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("; Connection to MQTT Broker %1 made again\n").arg(name)), 2) << text.toStdString();
}

TEST_F(ClientSessionTest, StopSendsDisconnectAndFreesTheClient)
{
    connect();
    rig.client->stop();
    EXPECT_EQ(broker.packet().toHex(), QByteArray("e000"));
    EXPECT_TRUE(broker.peerClosed());
    EXPECT_EQ(rig.client->state(), MqttPublisher::State::NoClient);
    EXPECT_FALSE(rig.client->keepAliveTimer()->enabled());
    // the next set-up makes the client again under the same name
    rig.client->start(planFor(QStringLiteral("127.0.0.1"), broker.port()));
    EXPECT_TRUE(broker.accept());
    EXPECT_EQ(rig.connection()->objectName(), QStringLiteral("MQMaster0"));
}

TEST(ClientConnectFields, UserNameWithoutPasswordAndWillRules)
{
    BrokerConnectSettings b;
    b.ClientName = QStringLiteral(" station ");
    b.UserName = QStringLiteral("operator");
    mqtt::ConnectFields f = mqtt::connectFieldsFrom(b, 30);
    EXPECT_EQ(f.clientId, QStringLiteral("station"));
    EXPECT_EQ(f.userName.value_or(QString()), QStringLiteral("operator"));
    EXPECT_FALSE(f.password);
    b.UserName.clear();
    b.Password = QStringLiteral("secret");
    f = mqtt::connectFieldsFrom(b, 30);
    EXPECT_FALSE(f.userName);
    EXPECT_FALSE(f.password);
    // the will: QoS from QoS only when WillQOS is set, 1 otherwise; none without the flag
    b.WillTopic = QStringLiteral("w");
    b.WillRetain = true;
    b.QoS = 2;
    EXPECT_FALSE(mqtt::connectFieldsFrom(b, 30).willFlag);
    EXPECT_TRUE(mqtt::connectFieldsFrom(b, 30).willTopic.isEmpty());
    b.WillFlag = true;
    EXPECT_EQ(mqtt::connectFieldsFrom(b, 30).willQos, 1);
    b.WillQOS = true;
    EXPECT_EQ(mqtt::connectFieldsFrom(b, 30).willQos, 2);
    EXPECT_TRUE(mqtt::connectFieldsFrom(b, 30).willRetain);
}

} // namespace
} // namespace qr::test
