// A value write of an event to a program variable with a publish topic goes
// to a real mosquitto; without the source flag it is only stored.
#include "ActionFixture.h"
#include "links/MqttTestKit.h"
#include "peers/MosquittoPeer.h"
#include "registry/WritePaths.h"

namespace qr::actions {
namespace {

class PublishActionTest : public ActionFixture {};

TEST_F(PublishActionTest, WriteToTheSourcePublishesWithTheTopicRowOnly)
{
    test::MosquittoPeer peer;
    test::MosquittoSub sub(peer.port(), QStringLiteral("plant/#"), 2, QStringLiteral("q%q %p"));
    ASSERT_TRUE(sub.ready) << sub.output.toStdString();
    test::ClientRig rig;
    rig.client->start(test::planFor(peer.host(), peer.port()));
    ASSERT_TRUE(test::waitUntil([&] { return rig.client->state() == MqttPublisher::State::Connected; }, 10000));
    WritePaths writes(registry);
    writes.setPublisher(rig.client.get());
    registry.TopicNameList.append(QStringLiteral("Level"), QStringLiteral("plant/level"));
    host.writes = &writes;
    // the variable's MQTT row gives the topic and its flags: QoS 1, retained
    sql("INSERT INTO MQTTTopics (TopicName, Notes, PublishName, QOS, DUP, Retain, MessageID) "
        "VALUES ('', 'Level', 'plant/level', 1, 0, 1, 7)");

    const int e = addEvent("publish", true);
    sql("INSERT INTO TagAction (EventID, ID, NewDataValue, ChangeDataModbus, ParamID) VALUES (?, 1, '=Level+5', 1, ?)",
        {e, registry.indexOf("Level")});
    // a program variable without an MQTT row is stored
    sql("INSERT INTO TagAction (EventID, ID, NewDataValue, ChangeDataModbus, ParamID) VALUES (?, 3, 'local', 1, ?)",
        {e, registry.indexOf("Name")});
    start();
    pass("1");
    ASSERT_TRUE(sub.waitForMessages(1)) << sub.output.toStdString();
    EXPECT_EQ(sub.messages(), QStringList({"plant/level q1 55"}));
    EXPECT_EQ(value("Level"), "50") << "published only: the value comes back through the broker, if at all";
    EXPECT_EQ(value("Name"), "local");
    EXPECT_TRUE(notices->shown.isEmpty());
    // retained: a later subscriber gets it too
    test::MosquittoSub late(peer.port(), QStringLiteral("plant/#"), 2, QStringLiteral("r%r %p"));
    ASSERT_TRUE(late.waitForMessages(1)) << late.output.toStdString();
    EXPECT_EQ(late.messages(), QStringList({"plant/level r1 55"}));
}

} // namespace
} // namespace qr::actions
