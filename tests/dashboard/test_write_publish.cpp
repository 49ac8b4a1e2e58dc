// The program write path against a real mosquitto: a toggle of a variable
// with a publish topic publishes it once with QoS 0 and no retain and stores
// it; with the client disconnected it warns and stores nothing; without a
// client it only stores.
#include "WritesFixture.h"
#include "links/MqttTestKit.h"
#include "dashboard/WriteDialogs.h"
#include "peers/MosquittoPeer.h"

#include <QTest>

#include <gtest/gtest.h>

namespace qr::test {
namespace {

class WritePublishTest : public WritesFixture {
protected:
    void SetUp() override
    {
        WritesFixture::SetUp();
        rig = std::make_unique<ClientRig>();
        client = rig->client.get();
        writes.setPublisher(client);

        item(1, QStringLiteral("Pump"), QStringLiteral("Program Variables"));
        item(2, QStringLiteral("Fan"), QStringLiteral("Program Variables"));
        variable(QStringLiteral("Pump"), QStringLiteral("0"));
        variable(QStringLiteral("Fan"), QStringLiteral("0"));
        registry.TopicNameList.append(QStringLiteral("Pump"), QStringLiteral("plant/pump"));
        registry.TopicNameList.append(QStringLiteral("Fan"), QStringLiteral("plant/fan"));
        build();
        pass();
    }
    void TearDown() override
    {
        rig.reset();
        WritesFixture::TearDown();
    }

    bool connect(const MosquittoPeer& peer)
    {
        client->start(planFor(peer.host(), peer.port()));
        return waitUntil([this] { return client->state() == MqttPublisher::State::Connected; }, 10000);
    }

    // the client session keeps its own registry: only its publishing is used here
    std::unique_ptr<ClientRig> rig;
    mqtt::MqttClient* client = nullptr;
};

TEST_F(WritePublishTest, ConnectedClientPublishesOnceWithQos0AndStores)
{
    MosquittoPeer peer;
    MosquittoSub sub(peer.port(), QStringLiteral("plant/#"));
    ASSERT_TRUE(sub.ready) << sub.output.toStdString();
    ASSERT_TRUE(connect(peer));
    press(toggleSwitch(1));
    EXPECT_EQ(value(QStringLiteral("Pump")), QStringLiteral("1"));
    press(radio(2)); // a second message marks the end of the first
    ASSERT_TRUE(sub.waitForMessages(2)) << sub.output.toStdString();
    EXPECT_EQ(sub.messages(), (QStringList{QStringLiteral("plant/pump 1"), QStringLiteral("plant/fan 1")}));
    EXPECT_EQ(sub.output.count("received PUBLISH (d0, q0, r0, m0, 'plant/pump'"), 1) << sub.output.toStdString();
    EXPECT_TRUE(notices->shown.isEmpty());
}

// A pop-up's radio item publishes a published variable only when the
// variable has an MQTT monitor row; without one the value is only stored.
TEST_F(WritePublishTest, PopUpRadioItemPublishesOnlyWithATopicRow)
{
    MosquittoPeer peer;
    MosquittoSub sub(peer.port(), QStringLiteral("plant/#"));
    ASSERT_TRUE(sub.ready) << sub.output.toStdString();
    ASSERT_TRUE(connect(peer));
    auto pressInPopUp = [this] {
        host->role = HostRole::PopUp; // the presses as a pop-up window's
        press(radio(2));
        QTest::qWait(100); // a deferred click is served meanwhile
        host->role = HostRole::MainWindow;
    };
    pressInPopUp();
    EXPECT_EQ(value(QStringLiteral("Fan")), QStringLiteral("1"));
    QTest::qWait(200);
    pass();
    sql(QStringLiteral("INSERT INTO MQTTTopics (TopicName, Notes, PublishName) VALUES ('', 'Fan', 'plant/fan')"));
    pressInPopUp();
    EXPECT_EQ(value(QStringLiteral("Fan")), QStringLiteral("0"));
    ASSERT_TRUE(sub.waitForMessages(1)) << sub.output.toStdString();
    QTest::qWait(200);
    EXPECT_EQ(sub.messages(), QStringList{QStringLiteral("plant/fan 0")}) << "the first press stored only";
}

// A value box of a program variable with a publish topic: the keypad
// dialog's entry goes to the broker and into the value lists.
TEST_F(WritePublishTest, KeypadEntryOfAValueBoxIsPublished)
{
    ASSERT_NO_FATAL_FAILURE(valueBox(3, QStringLiteral("Speed"), QStringLiteral("Program Variables")));
    variable(QStringLiteral("Speed"), QStringLiteral("0"));
    registry.TopicNameList.append(QStringLiteral("Speed"), QStringLiteral("plant/speed"));
    build();
    installClicks();
    MosquittoPeer peer;
    MosquittoSub sub(peer.port(), QStringLiteral("plant/#"));
    ASSERT_TRUE(sub.ready) << sub.output.toStdString();
    ASSERT_TRUE(connect(peer));
    onModal<TForm16>(QStringLiteral("Form16"), [](TForm16& f) {
        QTest::keyClicks(f.eNew, QStringLiteral("42.5"));
        f.WriteButton->click();
    });
    click(widget<QWidget>(QStringLiteral("ItemTagData3")));
    ASSERT_TRUE(sub.waitForMessages(1)) << sub.output.toStdString();
    EXPECT_EQ(sub.messages(), QStringList{QStringLiteral("plant/speed 42.5")});
    EXPECT_EQ(value(QStringLiteral("Speed")), QStringLiteral("42.5"));
}

TEST_F(WritePublishTest, DisconnectedClientWarnsAndStoresNothing)
{
    MosquittoPeer peer;
    ASSERT_TRUE(connect(peer));
    peer.stop();
    ASSERT_TRUE(waitUntil([this] { return client->state() == MqttPublisher::State::Disconnected; }, 10000));
    press(toggleSwitch(1));
    EXPECT_EQ(value(QStringLiteral("Pump")), QStringLiteral("0"));
    ASSERT_EQ(notices->shown.size(), 1);
    EXPECT_TRUE(notices->shown[0].contains(QStringLiteral("<b>WARNING</b>")));
    EXPECT_TRUE(notices->shown[0].endsWith(QStringLiteral("TALVO Quantrove Cannot Publish To Broker")));
}

TEST_F(WritePublishTest, WithoutAClientTheValueIsOnlyStored)
{
    ASSERT_EQ(client->state(), MqttPublisher::State::NoClient);
    press(toggleSwitch(1));
    EXPECT_EQ(value(QStringLiteral("Pump")), QStringLiteral("1"));
    EXPECT_TRUE(notices->shown.isEmpty());
}

} // namespace
} // namespace qr::test
