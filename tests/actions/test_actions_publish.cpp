// A value write of an event to a program variable with a publish topic goes
// to a real mosquitto; without the source flag it is only stored.
#include "ActionFixture.h"
#include "links/MqttTestKit.h"
#include "peers/MosquittoPeer.h"
#include "registry/WritePaths.h"

namespace qr::actions {
namespace {

class PublishActionTest : public ActionFixture {};

TEST_F(PublishActionTest, WriteToTheSourcePublishesTheValue)
{
    test::MosquittoPeer peer;
    test::MosquittoSub sub(peer.port(), QStringLiteral("plant/#"));
    ASSERT_TRUE(sub.ready) << sub.output.toStdString();
    test::ClientRig rig;
    rig.client->start(test::planFor(peer.host(), peer.port()));
    ASSERT_TRUE(test::waitUntil([&] { return rig.client->state() == MqttPublisher::State::Connected; }, 10000));
    WritePaths writes(registry);
    writes.setPublisher(rig.client.get());
    registry.TopicNameList.append(QStringLiteral("Level"), QStringLiteral("plant/level"));
    host.writes = &writes;

    const int e = addEvent("publish", true);
    sql("INSERT INTO TagAction (EventID, ID, NewDataValue, ChangeDataModbus, ParamID) VALUES (?, 1, '=Level+5', 1, ?)",
        {e, registry.indexOf("Level")});
    sql("INSERT INTO TagAction (EventID, ID, NewDataValue, ChangeDataModbus, ParamID) VALUES (?, 3, 'local', 0, ?)",
        {e, registry.indexOf("Name")});
    start();
    pass("1");
    ASSERT_TRUE(sub.waitForMessages(1)) << sub.output.toStdString();
    EXPECT_EQ(sub.messages(), QStringList({"plant/level 55"}));
    EXPECT_EQ(value("Name"), "local");
    EXPECT_TRUE(notices->shown.isEmpty());
}

} // namespace
} // namespace qr::actions
