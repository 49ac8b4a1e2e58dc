// The start-up makes the MQTT client from the Broker and Subscriptions rows
// and the quit ends it, through the shell's wiring, against mosquitto.
#include "MqttTestKit.h"
#include "peers/MosquittoPeer.h"
#include "shell/ShellFixture.h"
#include "shell/ShellStop.h"

namespace qr::test {
namespace {

// Uses ShellFixture's start(), sql(), value() and shell as they stand.
class MqttShellTest : public ShellFixture {};

TEST_F(MqttShellTest, StartUpSubscribesThePlanAndQuitDisconnects)
{
    MosquittoPeer peer;
    // The address has surrounding spaces and the connection still works, so it is trimmed before
    // use. The middle subscription is empty, and Temp's DefaultData 'Temp*2' turns each received
    // value into twice its number.
    sql(QStringLiteral(
            "INSERT INTO Broker (IPAddress, PortNumber, ClientName, KeepAlive, ConnectionTimeOut, AutoReconnect)"
            " VALUES (' 127.0.0.1 ', %1, '', 60, 30, 1);"
            "INSERT INTO Subscriptions (BrokerID, TopicName, PacketIdentifier, RequestedQoS) VALUES (1, 'plant/temp', 1, 1);"
            "INSERT INTO Subscriptions (BrokerID, TopicName, PacketIdentifier, RequestedQoS) VALUES (1, '', 2, 0);"
            "INSERT INTO Subscriptions (BrokerID, TopicName, PacketIdentifier, RequestedQoS) VALUES (1, 'plant/hum', 3, 2);"
            "INSERT INTO TagVariable (Notes, TopicName, DefaultData) VALUES ('Temp', 'plant/temp', 'Temp*2');"
            "INSERT INTO TagVariable (Notes, TopicName, DefaultData) VALUES ('Hum', 'plant/hum', '0');")
            .arg(peer.port()));
    start();
    ASSERT_EQ(endedWith, -1);
    Shell& s = *shell;
    auto* c = s.data->components.findAs<mqtt::MqttConnection>(QStringLiteral("MQMaster0"));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->PollInterval, 2); // three rows, one of them empty
    ASSERT_TRUE(waitUntil([&] { return s.mqttClient->subscribeList().acknowledged == 2; }));
    // The menu panel is white while connected, in contrast with the red that the broker-stopped
    // test expects.
    EXPECT_EQ(s.main->PanelMenu->property("Color").value<QColor>(), QColor(Qt::white));

    // the empty ClientName was filled in before the CONNECT
    const QString clientName = value(QStringLiteral("SELECT ClientName FROM Broker")).toString();
    // The generated client id is written back to the Broker row, and mosquitto's log shows it as
    // the id used.
    EXPECT_EQ(clientName, machineClientId());
    EXPECT_TRUE(peer.log().contains(clientName));

    ASSERT_TRUE(mosquittoPub(peer.port(), QStringLiteral("plant/temp"), "21", 1));
    ASSERT_TRUE(mosquittoPub(peer.port(), QStringLiteral("plant/hum"), "55", 2));
    VariableRegistry& r = s.main->registry;
    // "21" arrives as "42" through Temp's 'Temp*2', while Hum, with '0', takes 55 as sent, at QoS
    // 2.
    EXPECT_TRUE(waitUntil([&] { return r.IsiData(r.indexOf(QStringLiteral("Temp"))) == QLatin1String("42"); }));
    EXPECT_TRUE(waitUntil([&] { return r.IsiData(r.indexOf(QStringLiteral("Hum"))) == QLatin1String("55"); }));

    // After the quit, the broker logs this client's disconnect, MQMaster0 is gone from the
    // components, and the keep-alive timer is stopped.
    stopForQuit(s);
    EXPECT_TRUE(waitUntil([&] { return peer.log().contains(clientName + QStringLiteral(" disconnected")); }));
    EXPECT_FALSE(s.data->components.find(QStringLiteral("MQMaster0")));
    EXPECT_FALSE(s.mqttClient->keepAliveTimer()->enabled());
}

TEST_F(MqttShellTest, BrokerStoppedTurnsTheMenuPanelRed)
{
    MosquittoPeer peer;
    // No Subscriptions rows, only a publish name, yet the client still connects, with PollInterval
    // 0.
    sql(QStringLiteral("INSERT INTO Broker (IPAddress, PortNumber, KeepAlive, ConnectionTimeOut) VALUES ('127.0.0.1', %1, 60, 30);"
                       "INSERT INTO TagVariable (Notes, PublishName) VALUES ('Out', 'plant/out');")
            .arg(peer.port()));
    start();
    Shell& s = *shell;
    ASSERT_TRUE(waitUntil([&] { return s.mqttClient->state() == MqttPublisher::State::Connected; }));
    EXPECT_EQ(s.data->components.findAs<mqtt::MqttConnection>(QStringLiteral("MQMaster0"))->PollInterval, 0);
    // Stopping the broker turns the menu panel red through both its Color property and its
    // stylesheet, and clears ChartFeedReady.
    peer.stop();
    EXPECT_TRUE(waitUntil([&] { return s.main->PanelMenu->property("Color").value<QColor>() == QColor(Qt::red); }));
    EXPECT_TRUE(s.main->PanelMenu->styleSheet().contains(QStringLiteral("QWidget#PanelMenu{background:#ff0000;}")));
    EXPECT_FALSE(s.main->state.ChartFeedReady);
}

} // namespace
} // namespace qr::test
