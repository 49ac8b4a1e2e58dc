// A value that a broker client writes reaches the device: the built `talvo`
// attached through the device link writes the coil of a pymodbus device on
// 127.0.0.1. A write the server cannot do shows the broker's notice.
#include "BrokerTestKit.h"
#include "KorvaneTestKit.h"
#include "registry/DeviceLink.h"

namespace qr::test {
namespace {

constexpr int CoilAddress = 4; // off when the device starts

TEST(BrokerDeviceWrite, PublishedValueIsWrittenToTheCoil)
{
    ensureApp();
    ModbusPeer device(ModbusPeer::Kind::Pymodbus);
    ProgramFolder folder;
    const int topic = folder.addTopic({{"TopicName", "device"}, {"IPAddress", "127.0.0.1"}, {"PortNumber", device.port()},
                                       {"UpdateInterval", 100}, {"ReplyTimeOut", 500}, {"Retries", 0}, {"ConnectionTimeOut", 500}});
    folder.addItem(topic, QStringLiteral("Pump"), 1, CoilAddress, 1, QStringLiteral("Boolean"));
    // a device nobody answers for
    const int gone = folder.addTopic({{"TopicName", "gone"}, {"IPAddress", "127.0.0.1"}, {"PortNumber", freeTcpPort()},
                                      {"UpdateInterval", 100}, {"ReplyTimeOut", 300}, {"Retries", 0}, {"ConnectionTimeOut", 300}});
    folder.addItem(gone, QStringLiteral("Ghost"), 1, CoilAddress, 1, QStringLiteral("Boolean"));
    folder.closeDatabase();
    DeviceLink link(folder.path(), [] {});
    link.probe(1);
    ASSERT_TRUE(attach(link));

    BrokerRig rig;
    rig.user(QStringLiteral("writer"), QStringLiteral("secret"), true);
    rig.variable(QStringLiteral("Pump"), QStringLiteral("0"));
    rig.variable(QStringLiteral("Ghost"), QStringLiteral("0"));
    rig.start(nullptr, &link);
    ASSERT_FALSE(DeviceClient(device.port()).coil(CoilAddress));

    const QStringList base = {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(rig.port),
                              QStringLiteral("-u"), QStringLiteral("writer"), QStringLiteral("-P"), QStringLiteral("secret")};
    ClientRun pub = runClient(QStringLiteral("mosquitto_pub"), base + QStringList{QStringLiteral("-t"), QStringLiteral("Pump"), QStringLiteral("-m"), QStringLiteral("1")});
    EXPECT_EQ(pub.exitCode, 0) << pub.output.toStdString();
    EXPECT_EQ(rig.value(QStringLiteral("Pump")), QStringLiteral("1"));
    EXPECT_TRUE(DeviceClient(device.port()).coil(CoilAddress));
    EXPECT_TRUE(rig.notices->shown.filter(QStringLiteral("Cannot Update")).isEmpty());

    // a device that does not answer: the value stays stored, the notice tells
    pub = runClient(QStringLiteral("mosquitto_pub"), base + QStringList{QStringLiteral("-t"), QStringLiteral("Ghost"), QStringLiteral("-m"), QStringLiteral("<1>")});
    EXPECT_EQ(rig.value(QStringLiteral("Ghost")), QStringLiteral("<1>"));
    EXPECT_TRUE(waitUntil([&] { return rig.notices->shown.join('\n').contains(QStringLiteral("Cannot Update Ghost\r\n with &lt;1&gt;")); }))
        << rig.notices->shown.join('\n').toStdString();
    link.IsOnClose(DeviceLink::ServerTitle);
}

} // namespace
} // namespace qr::test
