// The built-in broker against standard clients: mosquitto_sub refused
// without a login and served with one ("#", two filters, QoS 0/1/2),
// mosquitto_pub writing with and without write rights, paho for QoS 2 pushes
// and the keep-alive, and the forward of a written value to an external
// mosquitto through the MQTT client.
#include "BrokerTestKit.h"
#include "peers/MosquittoPeer.h"

namespace qr::test {
namespace {

// Every test gets a fresh rig configured here with two users and three variables, and each test
// then calls rig.start itself; the forward test passes the external MQTT client to it.
class BrokerClientsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The third argument grants write rights: the pub test expects values published by writer
        // to be stored and those published by reader to be left unchanged.
        rig.user(QStringLiteral("writer"), QStringLiteral("secret"), true);
        rig.user(QStringLiteral("reader"), QStringLiteral("look"), false);
        // Only Tank has a publish topic, so subscribers see it as "plant/tank 10", while Pump and
        // Speed appear under their own names.
        rig.variable(QStringLiteral("Tank"), QStringLiteral("10"), QStringLiteral("plant/tank"));
        rig.variable(QStringLiteral("Pump"), QStringLiteral("0"));
        rig.variable(QStringLiteral("Speed"), QStringLiteral("100"));
    }
    QStringList login(const QString& user, const QString& password) const
    {
        return {QStringLiteral("-u"), user, QStringLiteral("-P"), password};
    }
    QStringList base() const
    {
        // Points the command-line clients at the broker on loopback and the rig's port; login()
        // adds the -u/-P pair after these.
        return {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(rig.port)};
    }
    // Pushes until the subscriber has at least n lines.
    bool linesArrive(StandardSub& sub, int n, int timeoutMs = 8000)
    {
        // lines() holds every line the subscriber printed since it connected, including the
        // current values sent right after subscribing, so n counts those too.
        return rig.tickUntil([&] { return sub.lines().size() >= n; }, timeoutMs);
    }

    BrokerRig rig;
};

TEST_F(BrokerClientsTest, MosquittoSubNeedsALogin)
{
    rig.start();
    // -C 1 makes mosquitto_sub exit after one message, so the run ends even if the login were
    // wrongly accepted.
    const ClientRun anonymous = runClient(QStringLiteral("mosquitto_sub"), base() + QStringList{QStringLiteral("-t"), QStringLiteral("#"),
                                                                                            QStringLiteral("-C"), QStringLiteral("1")});
    EXPECT_NE(anonymous.exitCode, 0);
    EXPECT_TRUE(anonymous.output.contains(QStringLiteral("Connection Refused"), Qt::CaseInsensitive)) << anonymous.output.toStdString();

    const ClientRun wrong = runClient(QStringLiteral("mosquitto_sub"), base() + login(QStringLiteral("reader"), QStringLiteral("nope")) +
                                                                       QStringList{QStringLiteral("-t"), QStringLiteral("#"), QStringLiteral("-C"), QStringLiteral("1")});
    EXPECT_NE(wrong.exitCode, 0);
    // The prefix "not authori" with case ignored matches either spelling of the refusal text.
    EXPECT_TRUE(wrong.output.contains(QStringLiteral("not authori"), Qt::CaseInsensitive)) << wrong.output.toStdString();
}

TEST_F(BrokerClientsTest, MosquittoSubSeesValuesChangeAtEveryQoS)
{
    rig.start();
    // Pump's value carries over between rounds: round 0 expects "Pump 0" and sets 1, round 1
    // expects "Pump 1" and sets 2, round 2 expects "Pump 2" and sets 3.
    for (int qos : {0, 1, 2}) {
        SCOPED_TRACE(qos);
        StandardSub all(rig.port, login(QStringLiteral("reader"), QStringLiteral("look")) +
                                      QStringList{QStringLiteral("-t"), QStringLiteral("#"), QStringLiteral("-q"), QString::number(qos)});
        // The three lines are the current values of Tank, Pump and Speed, pushed on subscribe
        // before any change.
        ASSERT_TRUE(linesArrive(all, 3)) << all.lines().join('\n').toStdString();
        EXPECT_TRUE(all.lines().contains(QStringLiteral("plant/tank 10")));
        EXPECT_TRUE(all.lines().contains(QStringLiteral("Pump %1").arg(qos)));
        rig.set(QStringLiteral("Pump"), QString::number(qos + 1));
        ASSERT_TRUE(linesArrive(all, 4));
        // Index 3 is the first line after the three initial values, so the change must arrive
        // after all of them.
        EXPECT_EQ(all.lines().at(3), QStringLiteral("Pump %1").arg(qos + 1));
        // QoS 1 and 2 pushes are acknowledged: nothing stays in flight
        if (qos > 0) EXPECT_TRUE(waitUntil([&] {
            for (const auto& s : rig.broker->sessions())
                if (s->inFlight.count() > 0) return false;
            return true;
        }));
    }
}

TEST_F(BrokerClientsTest, TwoFiltersInOneSubscribe)
{
    rig.start();
    // Two -t options make one subscription with two filters; "Pump" matches exactly and "plant/+"
    // matches the one-level plant/tank, while Speed matches neither.
    StandardSub two(rig.port, login(QStringLiteral("reader"), QStringLiteral("look")) +
                                  QStringList{QStringLiteral("-t"), QStringLiteral("Pump"), QStringLiteral("-t"), QStringLiteral("plant/+")});
    ASSERT_TRUE(linesArrive(two, 2)) << two.lines().join('\n').toStdString();
    QStringList lines = two.lines();
    // The test does not fix the order of the two initial pushes, so the lines are sorted before
    // comparing.
    lines.sort();
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Pump 0"), QStringLiteral("plant/tank 10")}));
    rig.set(QStringLiteral("Speed"), QStringLiteral("7")); // not subscribed
    rig.set(QStringLiteral("Tank"), QStringLiteral("12"));
    ASSERT_TRUE(linesArrive(two, 3));
    EXPECT_EQ(two.lines().at(2), QStringLiteral("plant/tank 12"));
}

TEST_F(BrokerClientsTest, MosquittoPubWritesOnlyWithWriteRights)
{
    rig.start();
    const QStringList pump = {QStringLiteral("-t"), QStringLiteral("Pump"), QStringLiteral("-m"), QStringLiteral("1"), QStringLiteral("-q"),
                              QStringLiteral("1")};
    const ClientRun reader = runClient(QStringLiteral("mosquitto_pub"), base() + login(QStringLiteral("reader"), QStringLiteral("look")) + pump);
    // The reader's QoS 1 publish still gets its PUBACK, so mosquitto_pub exits 0, yet the stored
    // value must stay "0".
    EXPECT_EQ(reader.exitCode, 0) << reader.output.toStdString(); // acknowledged all the same
    EXPECT_EQ(rig.value(QStringLiteral("Pump")), QStringLiteral("0"));
    const ClientRun writer = runClient(QStringLiteral("mosquitto_pub"), base() + login(QStringLiteral("writer"), QStringLiteral("secret")) + pump);
    EXPECT_EQ(writer.exitCode, 0) << writer.output.toStdString();
    EXPECT_EQ(rig.value(QStringLiteral("Pump")), QStringLiteral("1"));

    // many lines of one client, QoS 2
    QByteArray lines;
    // With -l each stdin line becomes one publish, so 200 messages go out and the last one, "200",
    // must be the stored value.
    for (int i = 1; i <= 200; ++i) lines += QByteArray::number(i) + '\n';
    const ClientRun many = runClient(QStringLiteral("mosquitto_pub"), base() + login(QStringLiteral("writer"), QStringLiteral("secret")) +
                                                                       QStringList{QStringLiteral("-t"), QStringLiteral("Speed"), QStringLiteral("-l"),
                                                                                   QStringLiteral("-q"), QStringLiteral("2")},
                                     lines);
    EXPECT_EQ(many.exitCode, 0) << many.output.toStdString();
    EXPECT_EQ(rig.value(QStringLiteral("Speed")), QStringLiteral("200"));
}

// paho: a QoS 2 subscription receives its pushes at QoS 2, and a session with
// a keep-alive of 1 s stays open while paho pings.
TEST_F(BrokerClientsTest, PahoQos2PushesAndKeepAlive)
{
    rig.start();
    const QString script = QStringLiteral(R"(
import sys, time
import paho.mqtt.client as mqtt
got = []
def on_connect(c, u, f, rc):
    print("connack", rc, flush=True)
    c.subscribe("Pump", qos=2)
def on_message(c, u, m):
    got.append((m.topic, m.payload.decode(), m.qos))
    print("msg", m.topic, m.payload.decode(), m.qos, flush=True)
c = mqtt.Client(client_id="paho-test", clean_session=True)
c.username_pw_set("reader", "look")
c.on_connect = on_connect
c.on_message = on_message
c.connect("127.0.0.1", %1, keepalive=1)
c.loop_start()
end = time.time() + 4.0
while time.time() < end and len(got) < 3:
    time.sleep(0.05)
time.sleep(2.5)  # longer than 1.5 keep-alives: paho's pings keep it open
print("connected", c.is_connected(), flush=True)
c.disconnect()
c.loop_stop()
)").arg(rig.port);
    QProcess paho;
    paho.setProcessChannelMode(QProcess::MergedChannels);
    paho.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script});
    ASSERT_TRUE(paho.waitForStarted(5000));
    QByteArray out;
    // step counts the values set so far: the first "msg" line (Pump 0) sets 1, the second sets 2,
    // and at step 2 nothing more is set, giving the three messages the script waits for.
    int step = 0;
    // tickUntil keeps the broker serving until the script exits; 15 s leaves room for its 4 s wait
    // and 2.5 s idle sleep.
    const bool ended = rig.tickUntil([&] {
        out += paho.readAll();
        const int msgs = int(out.count("msg "));
        if (msgs > step && step < 2) rig.set(QStringLiteral("Pump"), QString::number(++step)); // 1, then 2
        return paho.state() == QProcess::NotRunning;
    }, 15000);
    // Collects whatever the script printed between the last poll and its exit.
    out += paho.readAll();
    ASSERT_TRUE(ended) << out.toStdString();
    EXPECT_TRUE(out.contains("connack 0")) << out.toStdString();
    // The trailing 2 is m.qos as printed by the script, so each push must arrive at QoS 2, not
    // just be subscribed at it.
    EXPECT_TRUE(out.contains("msg Pump 0 2")) << out.toStdString();
    EXPECT_TRUE(out.contains("msg Pump 1 2")) << out.toStdString();
    EXPECT_TRUE(out.contains("msg Pump 2 2")) << out.toStdString();
    EXPECT_TRUE(out.contains("connected True")) << out.toStdString();
    // No broker log line may mention keep-alive, so the 2.5 s idle stretch covered by paho's pings
    // must not trip the broker's keep-alive handling.
    EXPECT_FALSE(brokerLogText().contains(QStringLiteral("keep-alive")));
}

// A value written through the broker goes on to the external broker under
// the variable's publish topic at QoS 0; with the client down the operator
// is warned and the value stays.
TEST_F(BrokerClientsTest, WrittenValueIsForwardedToTheExternalBroker)
{
    MosquittoPeer external;
    ClientRig client;
    // The MQTT client must be connected to the external broker before it is handed to rig.start,
    // so the first write already has a live link to forward through.
    client.client->start(planFor(external.host(), external.port()));
    ASSERT_TRUE(waitUntil([&] { return client.connected(); }, 10000));
    rig.start(client.client.get());
    MosquittoSub outside(external.port(), QStringLiteral("plant/#"), 2);
    // The outside subscriber must be ready before publishing, or the forwarded message could be
    // missed.
    ASSERT_TRUE(outside.ready);

    const ClientRun pub = runClient(QStringLiteral("mosquitto_pub"), base() + login(QStringLiteral("writer"), QStringLiteral("secret")) +
                                                                      QStringList{QStringLiteral("-t"), QStringLiteral("Tank"), QStringLiteral("-m"), QStringLiteral(" 33 ")});
    EXPECT_EQ(pub.exitCode, 0);
    EXPECT_EQ(rig.value(QStringLiteral("Tank")), QStringLiteral("33"));
    ASSERT_TRUE(outside.waitForMessages(1));
    EXPECT_EQ(outside.messages().front(), QStringLiteral("plant/tank 33"));
    // The outside subscriber asked for QoS 2, but its own log must show the message as q0, the
    // level the forward used.
    EXPECT_TRUE(outside.output.contains("received PUBLISH (d0, q0")) << "forwarded at QoS 0";

    // Pump has no publish topic: stored, not forwarded
    runClient(QStringLiteral("mosquitto_pub"), base() + login(QStringLiteral("writer"), QStringLiteral("secret")) +
                                                 QStringList{QStringLiteral("-t"), QStringLiteral("Pump"), QStringLiteral("-m"), QStringLiteral("1")});
    EXPECT_EQ(rig.value(QStringLiteral("Pump")), QStringLiteral("1"));

    external.stop();
    // Waits until the client has seen the external broker go, so the next write meets a client
    // that is down.
    ASSERT_TRUE(waitUntil([&] { return !client.connected(); }, 10000));
    // Only notices raised from here on count toward the check below.
    rig.notices->shown.clear();
    runClient(QStringLiteral("mosquitto_pub"), base() + login(QStringLiteral("writer"), QStringLiteral("secret")) +
                                                 QStringList{QStringLiteral("-t"), QStringLiteral("Tank"), QStringLiteral("-m"), QStringLiteral("34")});
    EXPECT_EQ(rig.value(QStringLiteral("Tank")), QStringLiteral("34"));
    // (notices come one at a time: the farewell may wait behind it, or it behind the welcome)
    EXPECT_TRUE(waitUntil([&] { return rig.notices->shown.join('\n').contains(QStringLiteral("TALVO Quantrove Cannot Publish To Broker")); }));
    // Still one message outside: "34" was stored but never forwarded while the external broker was
    // gone.
    EXPECT_EQ(outside.messages().size(), 1);
}

} // namespace
} // namespace qr::test
