// A value that a broker client writes reaches the device: the built `talvo`
// attached through the device link writes the coil of a pymodbus device on
// 127.0.0.1. A write the server cannot do shows the broker's notice. Writes
// wait off the main thread: a device that never answers holds neither the
// broker's other sessions nor the writes to other devices, and a flood ends
// as one write per variable with the newest value.
#include "BrokerTestKit.h"
#include "KorvaneTestKit.h"
#include "registry/DeviceLink.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <pthread.h>

#include <ctime>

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
    EXPECT_TRUE(waitUntil([&] { return DeviceClient(device.port()).coil(CoilAddress); }, 15000));
    EXPECT_TRUE(rig.notices->shown.filter(QStringLiteral("Cannot Update")).isEmpty());

    // a device that does not answer: the value stays stored, the notice tells
    pub = runClient(QStringLiteral("mosquitto_pub"), base + QStringList{QStringLiteral("-t"), QStringLiteral("Ghost"), QStringLiteral("-m"), QStringLiteral("<1>")});
    EXPECT_EQ(rig.value(QStringLiteral("Ghost")), QStringLiteral("<1>"));
    EXPECT_TRUE(waitUntil([&] { return rig.notices->shown.join('\n').contains(QStringLiteral("Cannot Update Ghost\r\n with &lt;1&gt;")); }))
        << rig.notices->shown.join('\n').toStdString();
    link.IsOnClose(DeviceLink::ServerTitle);
}

// The main thread's CPU time in its longest turn, sampled by a timer of its
// own while the test waits (the loop sleeps while nothing happens).
class TurnMeter {
public:
    TurnMeter()
    {
        m_last = cpuMs();
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double now = cpuMs();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_timer.start(5);
    }
    double longestMs() const { return m_longest; }

private:
    static double cpuMs()
    {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
    }
    QTimer m_timer;
    double m_last = 0;
    double m_longest = 0;
};

int countOf(const QStringList& lines, const QString& text)
{
    int n = 0;
    for (const QString& l : lines) n += l.contains(text) ? 1 : 0;
    return n;
}

// Three variables of a device that takes the connection and never answers
// (the server gives each write up after its own bound, seconds), one of a
// device that answers; a writer floods the silent ones, then writes the
// other, all in one chunk; a second session pings meanwhile.
TEST(BrokerDeviceWrite, SilentDeviceHoldsNeitherTheBrokerNorOtherDevices)
{
    ensureApp();
    ModbusPeer silent(ModbusPeer::Kind::Enron, {.silent = true});
    ModbusPeer device(ModbusPeer::Kind::Pymodbus);
    ProgramFolder folder;
    const int hung = folder.addTopic({{"TopicName", "hung"}, {"IPAddress", "127.0.0.1"}, {"PortNumber", silent.port()},
                                      {"UpdateInterval", 1000}, {"ReplyTimeOut", 30000}, {"Retries", 0}, {"ConnectionTimeOut", 5000}});
    const int live = folder.addTopic({{"TopicName", "live"}, {"IPAddress", "127.0.0.1"}, {"PortNumber", device.port()},
                                      {"UpdateInterval", 100}, {"ReplyTimeOut", 2000}, {"Retries", 0}, {"ConnectionTimeOut", 2000}});
    const QStringList hungNames = {QStringLiteral("Valve1"), QStringLiteral("Valve2"), QStringLiteral("Valve3")};
    for (int i = 0; i < hungNames.size(); ++i) folder.addItem(hung, hungNames[i], 3, 40 + i, 1, QStringLiteral("Integer 16-bit (unsigned)"));
    folder.addItem(live, QStringLiteral("Pump"), 1, CoilAddress, 1, QStringLiteral("Boolean"));
    folder.closeDatabase();
    DeviceLink link(folder.path(), [] {});
    link.probe(1);
    ASSERT_TRUE(attach(link));

    BrokerRig rig;
    rig.user(QStringLiteral("writer"), QStringLiteral("secret"), true);
    rig.user(QStringLiteral("reader"), QStringLiteral("look"), false);
    for (const QString& n : hungNames) rig.variable(n, QStringLiteral("0"));
    rig.variable(QStringLiteral("Pump"), QStringLiteral("0"));
    rig.start(nullptr, &link);
    ASSERT_FALSE(DeviceClient(device.port()).coil(CoilAddress));

    RawClient other(rig.port);
    ASSERT_EQ(other.login(QStringLiteral("reader"), QStringLiteral("look"), QStringLiteral("other")), 0);
    RawClient writer(rig.port);
    ASSERT_EQ(writer.login(QStringLiteral("writer"), QStringLiteral("secret"), QStringLiteral("writer")), 0);

    const TurnMeter meter;
    QByteArray flood;
    constexpr int Publishes = 20;
    const auto publish = [](const QString& topic, const QByteArray& payload, int id) {
        mqtt::PublishFields f;
        f.topic = topic;
        f.payload = payload;
        f.qos = 1;
        f.packetId = quint16(id);
        return mqtt::writePublish(f);
    };
    for (int i = 1; i <= Publishes; ++i) flood += publish(hungNames[i % hungNames.size()], QByteArray::number(i), i);
    flood += publish(QStringLiteral("Pump"), "1", Publishes + 1);
    writer.send(flood);
    other.send(mqtt::writePingreq());

    const auto notices = [&] { return countOf(rig.notices->shown, QStringLiteral("Cannot Update")); };
    // the other session is answered and every PUBLISH acknowledged while the
    // silent device's writes still wait (each takes seconds)
    const std::optional<mqtt::Packet> pong = other.next(30000);
    ASSERT_TRUE(pong && pong->type() == mqtt::PacketType::Pingresp);
    for (int i = 1; i <= Publishes + 1; ++i) {
        const std::optional<mqtt::Packet> ack = writer.next(30000);
        ASSERT_TRUE(ack && ack->type() == mqtt::PacketType::Puback) << i;
    }
    EXPECT_EQ(notices(), 0) << "answered only after the silent device's writes had failed";
    EXPECT_EQ(rig.value(QStringLiteral("Valve1")), QString::number(Publishes - 2)) << "the value is stored at once";

    // the answering device has its value while the silent one still holds its own writes
    ASSERT_TRUE(waitUntil([&] { return DeviceClient(device.port()).coil(CoilAddress); }, 30000));
    EXPECT_LT(notices(), hungNames.size());

    // at most the write under way and the newest value per variable: the
    // newest values are written (and told once each when they fail)
    ASSERT_TRUE(waitUntil([&] { return link.writeQueue().busyCount() == 0; }, 90000));
    QCoreApplication::processEvents();
    EXPECT_GE(notices(), hungNames.size()) << rig.notices->shown.join('\n').toStdString();
    EXPECT_LE(notices(), 2 * hungNames.size()) << rig.notices->shown.join('\n').toStdString();
    EXPECT_EQ(countOf(rig.notices->shown, QStringLiteral("Cannot Update Valve2\r\n with %1").arg(Publishes - 1)), 1);
    EXPECT_EQ(folder.itemContent(1), QString::number(Publishes - 2));
    EXPECT_LT(meter.longestMs(), 100) << "longest turn of the main thread (CPU ms)";
    link.IsOnClose(DeviceLink::ServerTitle);
}

// 500 PUBLISH of one variable by mosquitto_pub to a device that answers
// (each answer 50 ms late): the device ends with the last value after far
// fewer writes than PUBLISH packets.
TEST(BrokerDeviceWrite, FloodEndsWithTheNewestValueInFewWrites)
{
    ensureApp();
    constexpr int Register = 41;
    constexpr int Publishes = 500;
    ModbusPeer device(ModbusPeer::Kind::Enron, {.delayMs = 50});
    ProgramFolder folder;
    const int path = folder.addTopic({{"TopicName", "device"}, {"IPAddress", "127.0.0.1"}, {"PortNumber", device.port()},
                                      {"UpdateInterval", 1000}, {"ReplyTimeOut", 2000}, {"Retries", 0}, {"ConnectionTimeOut", 2000}});
    const int item = folder.addItem(path, QStringLiteral("Setpoint"), 3, Register, 1, QStringLiteral("Integer 16-bit (unsigned)"));
    folder.closeDatabase();
    DeviceLink link(folder.path(), [] {});
    link.probe(1);
    ASSERT_TRUE(attach(link));

    BrokerRig rig;
    rig.user(QStringLiteral("writer"), QStringLiteral("secret"), true);
    rig.variable(QStringLiteral("Setpoint"), QStringLiteral("0"));
    rig.start(nullptr, &link);

    QByteArray lines;
    for (int i = 1; i <= Publishes; ++i) lines += QByteArray::number(i) + '\n';
    const ClientRun pub = runClient(QStringLiteral("mosquitto_pub"),
                                    {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(rig.port),
                                     QStringLiteral("-u"), QStringLiteral("writer"), QStringLiteral("-P"), QStringLiteral("secret"),
                                     QStringLiteral("-t"), QStringLiteral("Setpoint"), QStringLiteral("-l")},
                                    lines, 60000);
    EXPECT_EQ(pub.exitCode, 0) << pub.output.toStdString();
    EXPECT_EQ(rig.value(QStringLiteral("Setpoint")), QString::number(Publishes));
    const auto written = [&] {
        return device.enronState().value(QLatin1String("r16")).toObject().value(QString::number(Register)).toInt(-1);
    };
    ASSERT_TRUE(waitUntil([&] { return written() == Publishes && link.writeQueue().busyCount() == 0; }, 60000)) << written();
    const int writes = device.enronState().value(QLatin1String("writes")).toInt();
    EXPECT_GE(writes, 1);
    EXPECT_LT(writes, Publishes / 2) << "writes the device took";
    EXPECT_EQ(folder.itemContent(item), QString::number(Publishes));
    EXPECT_TRUE(rig.notices->shown.filter(QStringLiteral("Cannot Update")).isEmpty()) << rig.notices->shown.join('\n').toStdString();
    link.IsOnClose(DeviceLink::ServerTitle);
}

// More device paths than the program has ever kept threads for, most of them
// on a device that takes the connection and never answers, each of those with
// several writes waiting (seconds each): a writer publishes to all of them,
// then to variables of paths whose device answers. No silent path holds the
// writes of another path, however many paths there are.
TEST(BrokerDeviceWrite, ManySilentPathsHoldNoOtherPathsWrites)
{
    ensureApp();
    constexpr int SilentPaths = 36;
    constexpr int WritesEach = 6;
    constexpr int LivePaths = 8;
    ModbusPeer silent(ModbusPeer::Kind::Enron, {.silent = true});
    ModbusPeer device(ModbusPeer::Kind::Enron);
    ProgramFolder folder;
    BrokerRig rig;
    QStringList silentNames, liveNames;
    for (int p = 0; p < SilentPaths; ++p) {
        const int path = folder.addTopic({{"TopicName", QStringLiteral("hung%1").arg(p)}, {"IPAddress", "127.0.0.1"},
                                          {"PortNumber", silent.port()}, {"UpdateInterval", 1000}, {"ReplyTimeOut", 30000},
                                          {"Retries", 0}, {"ConnectionTimeOut", 5000}});
        for (int i = 0; i < WritesEach; ++i) {
            const QString name = QStringLiteral("Hung%1_%2").arg(p).arg(i);
            folder.addItem(path, name, 3, 40 + i, 1, QStringLiteral("Integer 16-bit (unsigned)"));
            silentNames << name;
        }
    }
    for (int p = 0; p < LivePaths; ++p) {
        const int path = folder.addTopic({{"TopicName", QStringLiteral("live%1").arg(p)}, {"IPAddress", "127.0.0.1"},
                                          {"PortNumber", device.port()}, {"UpdateInterval", 1000}, {"ReplyTimeOut", 2000},
                                          {"Retries", 0}, {"ConnectionTimeOut", 2000}});
        const QString name = QStringLiteral("Live%1").arg(p);
        folder.addItem(path, name, 3, 100 + p, 1, QStringLiteral("Integer 16-bit (unsigned)"));
        liveNames << name;
    }
    folder.closeDatabase();
    DeviceLink link(folder.path(), [] {});
    link.probe(1);
    ASSERT_TRUE(attach(link));

    rig.user(QStringLiteral("writer"), QStringLiteral("secret"), true);
    for (const QString& n : silentNames + liveNames) rig.variable(n, QStringLiteral("0"));
    rig.start(nullptr, &link);
    RawClient writer(rig.port);
    ASSERT_EQ(writer.login(QStringLiteral("writer"), QStringLiteral("secret"), QStringLiteral("writer")), 0);

    QByteArray all;
    const auto publish = [&all](const QString& topic, const QByteArray& payload) {
        mqtt::PublishFields f;
        f.topic = topic;
        f.payload = payload;
        all += mqtt::writePublish(f);
    };
    for (const QString& n : silentNames) publish(n, "1");
    for (int p = 0; p < LivePaths; ++p) publish(liveNames[p], QByteArray::number(500 + p));
    writer.send(all);

    const auto liveWritten = [&] {
        const QJsonObject r16 = device.enronState().value(QLatin1String("r16")).toObject();
        for (int p = 0; p < LivePaths; ++p)
            if (r16.value(QString::number(100 + p)).toInt(-1) != 500 + p) return false;
        return true;
    };
    // a path sharing a thread with a silent one would wait its writes out: 4 s each, WritesEach of them
    EXPECT_TRUE(waitUntil(liveWritten, 15000)) << QJsonDocument(device.enronState()).toJson().toStdString();
    EXPECT_GT(link.writeQueue().busyCount(), SilentPaths) << "the silent paths' writes still wait";
    link.IsOnClose(DeviceLink::ServerTitle);
}

// The process's mapped size in bytes (VmSize).
qint64 mappedBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:")) return line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// The threads of this process (entries of /proc/self/task).
int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Paths of one answering device, a variable each, and a writer logged in to
// the broker: write() publishes a value to every one of them in one go.
struct WrittenPaths {
    explicit WrittenPaths(int paths, ModbusPeer::Options options = {})
        : device(ModbusPeer::Kind::Enron, options)
    {
        for (int p = 0; p < paths; ++p) {
            const int path = folder.addTopic({{"TopicName", QStringLiteral("once%1").arg(p)}, {"IPAddress", "127.0.0.1"},
                                              {"PortNumber", device.port()}, {"UpdateInterval", 1000}, {"ReplyTimeOut", 2000},
                                              {"Retries", 0}, {"ConnectionTimeOut", 2000}});
            names << QStringLiteral("Once%1").arg(p);
            folder.addItem(path, names.back(), 3, 100 + p, 1, QStringLiteral("Integer 16-bit (unsigned)"));
        }
        folder.closeDatabase();
    }
    // Starts the broker on the attached link; false when the server did not attach.
    bool start()
    {
        link.probe(1);
        if (!attach(link)) return false;
        rig.user(QStringLiteral("writer"), QStringLiteral("secret"), true);
        for (const QString& n : names) rig.variable(n, QStringLiteral("0"));
        rig.start(nullptr, &link);
        writer = std::make_unique<RawClient>(rig.port);
        return writer->login(QStringLiteral("writer"), QStringLiteral("secret"), QStringLiteral("writer")) == 0;
    }
    void write(int base)
    {
        QByteArray all;
        for (int p = 0; p < names.size(); ++p) {
            mqtt::PublishFields f;
            f.topic = names[p];
            f.payload = QByteArray::number(base + p);
            all += mqtt::writePublish(f);
        }
        writer->send(all);
    }
    // Every path's register holds its value of write(base) and no write waits.
    bool written(int base)
    {
        const QJsonObject r16 = device.enronState().value(QLatin1String("r16")).toObject();
        for (int p = 0; p < names.size(); ++p)
            if (r16.value(QString::number(100 + p)).toInt(-1) != base + p) return false;
        return link.writeQueue().busyCount() == 0;
    }
    // The broker took every value of write(base) and no write waits, whatever it ended with.
    bool ended(int base)
    {
        return rig.value(names.back()) == QString::number(base + names.size() - 1) && link.writeQueue().busyCount() == 0;
    }
    ~WrittenPaths() { link.IsOnClose(DeviceLink::ServerTitle); }

    ModbusPeer device;
    ProgramFolder folder;
    QStringList names;
    DeviceLink link{folder.path(), [] {}};
    BrokerRig rig;
    std::unique_ptr<RawClient> writer;
};

// Paths written once and never again: their threads end after their idle time
// and are given back then, not at a next write that may never come (an ended
// thread keeps its stack until it is joined).
TEST(BrokerDeviceWrite, ThreadsOfPathsWrittenOnceAreGivenBackAfterTheirIdleEnd)
{
    ensureApp();
    constexpr int Paths = 40;
    // slow enough answers that the writes overlap and the pool grows
    WrittenPaths paths(Paths, {.delayMs = 200});
    ASSERT_TRUE(paths.start());
    paths.write(700);
    ASSERT_TRUE(waitUntil([&] { return paths.written(700); }, 60000));

    pthread_attr_t attr;
    size_t stack = 0;
    ASSERT_EQ(pthread_getattr_default_np(&attr), 0);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    const qint64 withThreads = mappedBytes();
    // the C library keeps a few joined stacks for reuse: most of them, not all, go
    const qint64 given = qint64(stack) * (Paths - 15);
    EXPECT_TRUE(waitUntil([&] { return mappedBytes() < withThreads - given; }, DeviceWriteQueue::ThreadIdleMs + 30000))
        << "mapped " << mappedBytes() << " bytes, " << withThreads << " with the threads; stacks of " << stack << " bytes";
}

// Far more paths written at once than the write queue keeps threads for: the
// threads (each with a connection to the server) grow with the writes under
// way up to their bound, never with the paths.
TEST(BrokerDeviceWrite, WritesToManyPathsRunOnBoundedThreads)
{
    ensureApp();
    constexpr int Paths = 200;
    WrittenPaths paths(Paths, {.delayMs = 20});
    ASSERT_TRUE(paths.start());
    const int before = threadCount();
    int most = before;
    paths.write(300);
    // how each write ended is not the point here: a write the loaded server
    // answers too late fails, as it should
    ASSERT_TRUE(waitUntil([&] {
        most = std::max(most, threadCount());
        return paths.ended(300);
    }, 120000));
    most = std::max(most, threadCount());
    // the router and a few threads of Qt or the C library may come besides
    EXPECT_LE(most - before, DeviceWriteQueue::MaxThreads + 8) << "threads before " << before << ", at most " << most;
}

} // namespace
} // namespace qr::test
