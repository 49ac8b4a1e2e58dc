// The client session against a real mosquitto, with mosquitto_pub and
// mosquitto_sub as the other side.
#include "MqttTestKit.h"
#include "links/mqtt/Connect.h"
#include "peers/MosquittoPeer.h"
#include "text/DayCount.h"

#include <gtest/gtest.h>

namespace qr::test {
namespace {

using mqtt::MqttClient;

// Builds a client plan aimed at the peer's host and port, with the topics to subscribe to and
// their QoS, which defaults to 1.
MqttClientPlan planOn(const MosquittoPeer& peer, QStringList topics = {}, int qos = 1)
{
    return planFor(peer.host(), peer.port(), topics, qos);
}

bool accepted(ClientRig& rig)
{
    // The Up colour alone is not enough: the keep-alive timer must also be enabled before the
    // client counts as accepted.
    return waitUntil([&] { return rig.lastColour() == MqttClient::Up && rig.client->keepAliveTimer()->enabled(); });
}

TEST(MqttMosquitto, ConnectsWithALoginAndIsReleasedOnAWrongOne)
{
    // The peer is given one user name and password pair that it accepts.
    MosquittoPeer peer(MosquittoOptions{{{QStringLiteral("station"), QStringLiteral("s3cret")}}, false});
    LogFolder log;
    {
        // The first rig is scoped, so its client is torn down before a second client connects with
        // the same user name.
        ClientRig rig;
        MqttClientPlan plan = planOn(peer);
        plan.connect.UserName = QStringLiteral("station");
        plan.connect.Password = QStringLiteral("s3cret");
        rig.client->start(plan);
        EXPECT_TRUE(accepted(rig));
        EXPECT_TRUE(rig.connected());
    }
    ClientRig rig;
    MqttClientPlan plan = planOn(peer);
    plan.connect.UserName = QStringLiteral("station");
    plan.connect.Password = QStringLiteral("wrong");
    rig.client->start(plan);
    // A refused login ends in NoClient, not in the Disconnected state that a lost connection
    // leaves behind with its reconnect timer.
    EXPECT_TRUE(waitUntil([&] { return rig.client->state() == MqttPublisher::State::NoClient; }));
    EXPECT_TRUE(log.text().contains(QStringLiteral("Cannot access to MQTT Broker")));
    // The log reports the refusal without carrying the rejected password text.
    EXPECT_FALSE(log.text().contains(QStringLiteral("wrong")));
}

TEST(MqttMosquitto, UserNameWithoutPasswordIsSent)
{
    MosquittoPeer peer;
    ClientRig rig;
    MqttClientPlan plan = planOn(peer);
    plan.connect.UserName = QStringLiteral("operator");
    rig.client->start(plan);
    ASSERT_TRUE(accepted(rig));
    // The user name showing up in mosquitto's log proves that it was sent even though no password
    // was set.
    EXPECT_TRUE(waitUntil([&] { return peer.log().contains(QStringLiteral("u'operator'")); }));
}

TEST(MqttMosquitto, PublishedQos012ArriveExactlyOnce)
{
    MosquittoPeer peer;
    MosquittoSub sub(peer.port(), QStringLiteral("out/#"));
    // The subscriber must be ready before anything is published, or early non-retained messages
    // would never reach it.
    ASSERT_TRUE(sub.ready) << sub.output.toStdString() << sub.process.readAllStandardError().toStdString();
    ClientRig rig;
    rig.client->start(planOn(peer));
    ASSERT_TRUE(accepted(rig));
    rig.client->publish(QStringLiteral("out/q0"), QStringLiteral("zero"), 0, 0, 0, 0);
    rig.client->publish(QStringLiteral("out/q1"), QStringLiteral("one"), 0, 0, 1, 0);
    rig.client->publish(QStringLiteral("out/q2"), QStringLiteral("two"), 0, 0, 2, 0);
    // Waiting until nothing is left pending means every QoS 1 and 2 exchange has been completed by
    // the broker.
    EXPECT_TRUE(waitUntil([&] { return rig.client->MyLogData().count() == 0; })); // PUBACK, PUBREC/PUBCOMP
    EXPECT_FALSE(rig.client->retransmitTimer(1));
    EXPECT_FALSE(rig.client->retransmitTimer(2));
    // A final QoS 0 message marks the end. Receiving exactly four messages shows each one arrived
    // once, with no duplicate from a retransmission.
    rig.client->publish(QStringLiteral("out/end"), QStringLiteral("end"), 0, 0, 0, 0);
    ASSERT_TRUE(sub.waitForMessages(4));
    QStringList got = sub.messages();
    // Sorting makes the comparison independent of the delivery order across QoS levels.
    got.sort();
    EXPECT_EQ(got, (QStringList{QStringLiteral("out/end end"), QStringLiteral("out/q0 zero"),
                                QStringLiteral("out/q1 one"), QStringLiteral("out/q2 two")}));
}

TEST(MqttMosquitto, PayloadTemplatesAndObfuscationReachTheSubscriber)
{
    // A manual clock is installed so that UNIXTIME in the JSON template yields a fixed number.
    ManualClock clock;
    clock.setNow(toDayCount(QDate(2024, 1, 2), QTime(14, 5, 33, 123)));
    Clock::install(&clock);
    MosquittoPeer peer;
    // The "%x" format makes mosquitto_sub print payloads as hex, so enciphered bytes reach the
    // test intact and are turned back into bytes below.
    MosquittoSub sub(peer.port(), QStringLiteral("fmt/#"), 1, QStringLiteral("%x"));
    ASSERT_TRUE(sub.ready) << sub.output.toStdString() << sub.process.readAllStandardError().toStdString();
    ClientRig rig;
    rig.addVariable(QStringLiteral("Temp"), QStringLiteral("21.456"));
    // The "#0.0" mask rounds to one decimal, so 21.456 is published as 21.5.
    rig.registry.FormatList.append(QStringLiteral("fmt/mask"), QStringLiteral("#0.0"));
    // Variable names and UNIXTIME in the template are replaced with their current values.
    rig.registry.FormatList.append(QStringLiteral("fmt/json"), QStringLiteral("{\"v\":Temp,\"ts\":UNIXTIME}"));
    rig.registry.PublishList.append(QStringLiteral("fmt/json"), QStringLiteral("Temp"));
    // obfuscated because fmt/secret is also a variable's subscribe topic with a key
    rig.subscribeVariable(QStringLiteral("fmt/secret"), QStringLiteral("Temp"));
    // Entry 0 holds 4321, which DecryptStr needs below together with CryptoKey1 and CryptoKey2 to
    // recover the text.
    rig.registry.EncryptorList.setValue(0, QStringLiteral("4321"));
    MqttClientPlan plan = planOn(peer);
    plan.CryptoKey1 = 1234;
    plan.CryptoKey2 = -5678;
    rig.client->start(plan);
    ASSERT_TRUE(accepted(rig));
    rig.client->publish(QStringLiteral("fmt/mask"), QStringLiteral("21.456"), 0, 0, 1, 0);
    rig.client->publish(QStringLiteral("fmt/json"), QStringLiteral("21.456"), 0, 0, 1, 0);
    // The text includes a non-ASCII character, so the cipher round trip covers multi-byte UTF-8.
    rig.client->publish(QStringLiteral("fmt/secret"), QStringLiteral("caf\u00e9 21"), 0, 0, 1, 0);
    ASSERT_TRUE(sub.waitForMessages(3));
    QHash<QString, QByteArray> payloads;
    for (const QString& line : sub.messages())
        payloads.insert(line.section(QLatin1Char(' '), 0, 0), QByteArray::fromHex(line.section(QLatin1Char(' '), 1).toLatin1()));
    EXPECT_EQ(payloads.value(QStringLiteral("fmt/mask")), QByteArray("21.5"));
    // The template is filled from the variable Temp and the manual clock, so the whole payload is
    // predictable.
    EXPECT_EQ(payloads.value(QStringLiteral("fmt/json")), QByteArray("{\"v\":21.456,\"ts\":1704204333}"));
    const QByteArray secret = payloads.value(QStringLiteral("fmt/secret"));
    // The plain digits must not appear anywhere in the enciphered bytes.
    EXPECT_FALSE(secret.contains("21"));
    EXPECT_EQ(mqtt::DecryptStr(secret, 4321, {1234, -5678}).value_or(QString()), QStringLiteral("caf\u00e9 21"));
    // Removes the manual clock so later tests read real time again.
    Clock::install(nullptr);
}

TEST(MqttMosquitto, ReceivedPublishIsStoredWithScalingJsonAndObfuscation)
{
    MosquittoPeer peer;
    ClientRig rig;
    LogFolder log;
    const int temp = rig.addVariable(QStringLiteral("Temp"));
    const int json = rig.addVariable(QStringLiteral("Json"));
    const int secret = rig.addVariable(QStringLiteral("Secret"));
    // The last argument scales the received value, so 21 is stored as 42.
    rig.subscribeVariable(QStringLiteral("plant/temp"), QStringLiteral("Temp"), 0, QStringLiteral("Temp*2"));
    // The "$t:Json" selector picks field t out of a JSON payload, so 21.5 is stored and field h is
    // ignored.
    rig.subscribeVariable(QStringLiteral("plant/json"), QStringLiteral("Json"), 0, QString(), QStringLiteral("$t:Json"));
    rig.subscribeVariable(QStringLiteral("loop/secret"), QStringLiteral("Secret"), 77);
    rig.registry.EncryptorList.setValue(2, QStringLiteral("77"));
    rig.registry.SaveDataList.append(QStringLiteral("Temp"), QStringLiteral("5"));
    MqttClientPlan plan = planOn(peer, {QStringLiteral("plant/#"), QStringLiteral("loop/secret")});
    plan.CryptoKey1 = 3;
    plan.CryptoKey2 = 4;
    rig.client->start(plan);
    // Both subscriptions must be acknowledged before anything is published, or the broker would
    // not forward the messages to this client.
    ASSERT_TRUE(waitUntil([&] { return rig.client->subscribeList().acknowledged == 2; }));

    ASSERT_TRUE(mosquittoPub(peer.port(), QStringLiteral("plant/temp"), "21", 1));
    ASSERT_TRUE(mosquittoPub(peer.port(), QStringLiteral("plant/json"), "{\"t\":\"21.5\",\"h\":40}", 2));
    EXPECT_TRUE(waitUntil([&] { return rig.registry.IsiData(temp) == QLatin1String("42"); }));
    EXPECT_TRUE(waitUntil([&] { return rig.registry.IsiData(json) == QLatin1String("21.5"); }));
    // Storing a received value sets ValuesProduced and readies the chart feed.
    EXPECT_TRUE(rig.registry.ValuesProduced);
    EXPECT_TRUE(rig.state.ChartFeedReady);
    // Only Temp is in SaveDataList, so exactly one row is queued, and it carries the scaled value
    // rather than the raw 21.
    ASSERT_EQ(rig.registry.LogQueue.size(), 1u);
    EXPECT_EQ(rig.registry.LogQueue.rows().front().DataValue, QStringLiteral("42"));

    // our own obfuscated message comes back through the broker and deciphers
    rig.client->publish(QStringLiteral("loop/secret"), QStringLiteral("s\u00fc\u00df 3"), 0, 0, 1, 0);
    EXPECT_TRUE(waitUntil([&] { return rig.registry.IsiData(secret) == QStringLiteral("s\u00fc\u00df 3"); }));
    // a plain payload on that topic is dropped, never stored as "0"
    ASSERT_TRUE(mosquittoPub(peer.port(), QStringLiteral("loop/secret"), "1", 1));
    EXPECT_TRUE(waitUntil([&] { return log.text().contains(QStringLiteral("does not decipher")); }));
    // The rejected plain payload leaves the earlier deciphered value in place.
    EXPECT_EQ(rig.registry.IsiData(secret), QStringLiteral("s\u00fc\u00df 3"));
}

TEST(MqttMosquitto, BrokerStoppedIsRedAndTheReconnectionSubscribesAgain)
{
    MosquittoPeer peer;
    ClientRig rig;
    const int temp = rig.addVariable(QStringLiteral("Temp"));
    rig.subscribeVariable(QStringLiteral("plant/temp"), QStringLiteral("Temp"));
    rig.client->start(planOn(peer, {QStringLiteral("plant/temp")}));
    ASSERT_TRUE(waitUntil([&] { return rig.client->subscribeList().acknowledged == 1; }));

    // Stopping the broker must turn the status red, leave the state Disconnected rather than
    // NoClient, close the chart feed and arm the reconnect timer.
    peer.stop();
    ASSERT_TRUE(waitUntil([&] { return rig.lastColour() == MqttClient::Failed; }));
    EXPECT_EQ(rig.client->state(), MqttPublisher::State::Disconnected);
    EXPECT_FALSE(rig.state.ChartFeedReady);
    MarkedTimer* wait = rig.connection()->reconnectTimer();
    ASSERT_TRUE(wait->enabled());
    // an attempt while the broker is down: yellow, then red again and another wait
    wait->fire();
    EXPECT_EQ(rig.lastColour(), MqttClient::Reconnecting);
    ASSERT_TRUE(waitUntil([&] { return rig.lastColour() == MqttClient::Failed; }));
    // A failed attempt re-arms the same timer for the next try.
    EXPECT_TRUE(wait->enabled());

    peer.start();
    // With the broker back, one attempt is enough, and the subscription is sent again, as the
    // acknowledged count shows.
    wait->fire();
    ASSERT_TRUE(waitUntil([&] { return rig.client->subscribeList().acknowledged == 1 && rig.connected(); }));
    EXPECT_EQ(rig.lastColour(), MqttClient::Up);
    ASSERT_TRUE(mosquittoPub(peer.port(), QStringLiteral("plant/temp"), "7", 0));
    // A message reaching Temp after the reconnection proves the renewed subscription works.
    EXPECT_TRUE(waitUntil([&] { return rig.registry.IsiData(temp) == QLatin1String("7"); }));
}

// A listener on the broker's port that takes the connection and never
// answers the CONNECT is given up after the connection time-out; once
// mosquitto holds the port again, the reconnection subscribes as usual.
TEST(MqttMosquitto, SilentListenerOnThePortIsGivenUpAndMosquittoTakesOver)
{
    MosquittoPeer peer;
    // The peer is stopped only to free its port for the silent server.
    peer.stop();
    auto silent = std::make_unique<QTcpServer>(); // accepts, never answers
    ASSERT_TRUE(silent->listen(QHostAddress::LocalHost, peer.port()));
    ClientRig rig;
    const int temp = rig.addVariable(QStringLiteral("Temp"));
    rig.subscribeVariable(QStringLiteral("plant/temp"), QStringLiteral("Temp"));
    MqttClientPlan plan = planOn(peer, {QStringLiteral("plant/temp")});
    // A one-second time-out keeps the test short, and the 4000 ms wait below leaves room beyond
    // it.
    plan.connectionTimeOutSeconds = 1;
    rig.client->start(plan);
    // The TCP connection succeeds, so connected() turns true before the unanswered CONNECT times
    // out.
    ASSERT_TRUE(waitUntil([&] { return rig.connected(); }));
    ASSERT_TRUE(waitUntil([&] { return rig.lastColour() == MqttClient::Failed; }, 4000));
    EXPECT_FALSE(rig.connected());
    MarkedTimer* wait = rig.connection()->reconnectTimer();
    ASSERT_TRUE(wait->enabled());

    // Closing the silent server frees the port so that mosquitto can start on it again.
    silent.reset();
    peer.start();
    wait->fire();
    ASSERT_TRUE(waitUntil([&] { return rig.client->subscribeList().acknowledged == 1 && rig.connected(); }));
    EXPECT_EQ(rig.lastColour(), MqttClient::Up);
    ASSERT_TRUE(mosquittoPub(peer.port(), QStringLiteral("plant/temp"), "9", 0));
    EXPECT_TRUE(waitUntil([&] { return rig.registry.IsiData(temp) == QLatin1String("9"); }));
}

TEST(MqttMosquitto, StopSendsDisconnectSoTheWillIsNotPublished)
{
    MosquittoPeer peer;
    MosquittoSub sub(peer.port(), QStringLiteral("will/#"), 1);
    ASSERT_TRUE(sub.ready) << sub.output.toStdString() << sub.process.readAllStandardError().toStdString();
    ClientRig rig;
    MqttClientPlan plan = planOn(peer);
    plan.connect.WillFlag = true;
    plan.connect.WillTopic = QStringLiteral("will/station");
    plan.connect.WillMessage = QStringLiteral("gone");
    rig.client->start(plan);
    ASSERT_TRUE(accepted(rig));
    // stop sends DISCONNECT, so mosquitto treats the end as normal and discards the will.
    rig.client->stop();
    EXPECT_TRUE(waitUntil([&] { return peer.log().contains(QStringLiteral("quantrove-test disconnected")); }));
    EXPECT_EQ(rig.client->state(), MqttPublisher::State::NoClient);
    // a lost connection would publish the will: a second client shows the difference
    ClientRig lost;
    lost.client->start(plan);
    ASSERT_TRUE(accepted(lost));
    // Dropping the socket without a DISCONNECT makes the broker publish the will. Exactly one
    // message arriving shows that the first client's will was never sent.
    lost.connection()->dropConnection();
    ASSERT_TRUE(sub.waitForMessages(1));
    EXPECT_EQ(sub.messages(), QStringList{QStringLiteral("will/station gone")});
}

// Another client that takes the client id over whenever ours comes back: at
// every reconnection mosquitto accepts our CONNECT and closes the connection
// when the other takes it again. The log tells it once, then only counts.
TEST(MqttMosquitto, ClientIdTakenOverAtEveryReconnectionIsLoggedOnce)
{
    MosquittoPeer peer;
    LogFolder log;
    ClientRig rig;
    rig.client->start(planOn(peer));
    ASSERT_TRUE(accepted(rig));
    // Opens a raw socket and sends a CONNECT with our client id, so mosquitto closes our session
    // in favour of the newcomer.
    const auto takeOver = [&] {
        auto other = std::make_unique<QTcpSocket>();
        other->connectToHost(QHostAddress::LocalHost, peer.port());
        mqtt::ConnectFields f;
        f.clientId = QStringLiteral("quantrove-test");
        f.keepAlive = 60;
        other->write(mqtt::writeConnect(f));
        return other;
    };
    constexpr int Rounds = 6;
    std::unique_ptr<QTcpSocket> other;
    for (int i = 0; i < Rounds; ++i) {
        other = takeOver();
        ASSERT_TRUE(waitUntil([&] { return !rig.connected(); })) << i;
        // Closing the other socket frees the id, and firing the reconnect timer by hand brings our
        // client back without waiting.
        other.reset(); // and ours comes back, which mosquitto accepts
        rig.connection()->reconnectTimer()->fire();
        ASSERT_TRUE(accepted(rig)) << i;
    }
    const QString text = log.text();
    const QString name = QStringLiteral("%1:%2").arg(peer.host()).arg(peer.port());
    // Over six take-overs, the "closed right after accepting" and "lost" lines each appear once,
    // and "made again" never appears.
    EXPECT_EQ(text.count(QStringLiteral("; MQTT Broker %1 closed the connection right after accepting it\n").arg(name)), 1)
        << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("; Connection to MQTT Broker %1 lost\n").arg(name)), 1) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("; Connection to MQTT Broker %1 made again\n").arg(name)), 0) << text.toStdString();
    // Prints the total line count, which nothing asserts, to show how far the log grew across the
    // rounds.
    std::printf("%d take-overs: %lld log lines\n", Rounds, qint64(text.count(QLatin1Char('\n'))));
}

} // namespace
} // namespace qr::test
