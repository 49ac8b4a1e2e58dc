// Device acquisition end to end with real parts: a configuration database
// with device variables of every kind, the registry rebuilt from it with the
// device link enabled, the built `talvo` attached through DeviceLink, a
// pymodbus device and an Enron device on 127.0.0.1, and the poll timers'
// handlers run tick by tick. Checks the stored texts, a device that stops
// and comes back, self-scaling formulas, history rows of variables logged on
// every update, and publishing on change.
#include "KorvaneTestKit.h"
#include "MainThreadHold.h"
#include "peers/PeerProcess.h"
#include "peers/Ports.h"
#include "SchemaScript.h"
#include "common/ValueKind.h"
#include "engine/DeviceScaling.h"
#include "engine/TimerParsers.h"
#include "platform/Clock.h"
#include "platform/FileLog.h"
#include "platform/ConfigDatabase.h"
#include "platform/MarkedTimer.h"
#include "platform/WindowMessages.h"
#include "platform/Notices.h"
#include "registry/DeviceLink.h"
#include "registry/DevicePoll.h"
#include "registry/MqttPublisher.h"
#include "registry/RegisterConversion.h"
#include "registry/ReloadModbus.h"
#include "registry/VariableRegistry.h"
#include "text/DayCount.h"

#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>
#include <modbus/modbus.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>

#include <signal.h>

using namespace qr;
using test::ModbusPeer;

namespace {

enum Path { Std, Enron };

// One device variable: its row, and the text its first poll must store.
struct Var {
    const char* name;
    Path path;
    const char* kind;
    int fc;
    int address;
    const char* expected;
    const char* defaultData = "0";
};

// Register values are preloaded into the devices before the server starts
// (see preload()); the Enron device's other registers keep its start values.
const Var Vars[] = {
    {"S16", Std, "Integer 16-bit (signed)", 3, 10, "-05"},
    {"U16", Std, "Integer 16-bit (unsigned)", 3, 10, "65531"},
    {"Small", Std, "Integer 16-bit (unsigned)", 3, 72, "05"},
    {"Input5", Std, "Integer 16-bit (unsigned)", 4, 5, "1005"},
    {"S32", Std, "Integer 32-bit (signed)", 3, 20, "-01"},
    {"U32", Std, "Integer 32-bit (unsigned)", 3, 20, "4294967295"},
    {"Flo", Std, "Float", 3, 30, "1"},
    {"Tenth", Std, "Float", 3, 44, "0.100000001490116"},
    {"Infinite", Std, "Float", 3, 46, "0"}, // 7F80 0000: skipped, the old value stays
    {"F32", Std, "Float 32-bit (signed)", 3, 40, "1"},
    {"Dbl", Std, "Double", 3, 50, "1"},
    {"M1", Std, "Modulo-10000 Points", 3, 60, "51234"},
    {"Pump", Std, "Boolean", 1, 3, "1"},
    {"Valve", Std, "Boolean", 1, 4, "0"},
    {"Door", Std, "Boolean", 2, 5, "1"},
    {"Bad32", Std, "Integer 32-bit (signed)", 1, 0, "00"}, // unsupported: raw 0, no message
    {"Pressure", Std, "Integer 16-bit (signed)", 3, 70, "25", "Pressure*0.1"},
    {"Broken", Std, "Integer 16-bit (signed)", 3, 71, "0", "Broken*(1"},
    {"Level", Std, "Integer 16-bit (signed)", 3, 80, "123"},
    {"Flow", Std, "Integer 16-bit (unsigned)", 3, 81, "42"},
    {"Label", Std, "ASCII Strings", 3, 90, "idle", "idle"}, // nothing is read for texts
    {"EnPump", Enron, "Boolean", 1, 0, "1"},
    {"EnValve", Enron, "Boolean", 1, 1, "0"},
    {"EnDoor", Enron, "Boolean", 2, 0, "0"}, // unsupported on an Enron path
    {"EnS16", Enron, "Integer 16-bit (signed)", 3, 10, "-05"},
    {"EnU16", Enron, "Integer 16-bit (unsigned)", 3, 10, "65531"},
    {"EnS32", Enron, "Integer 32-bit (signed)", 3, 5000, "-01"},
    {"EnU32", Enron, "Integer 32-bit (unsigned)", 3, 5000, "4294967295"},
    {"EnFlo", Enron, "Float", 3, 5001, "1"},
    {"EnF32", Enron, "Float 32-bit (signed)", 3, 5002, "1"},
    {"EnM1", Enron, "Modulo-10000 Points", 3, 5003, "51234"},
    {"EnDbl", Enron, "Double", 3, 5004, "1"},
    {"EnStart", Enron, "Integer 32-bit (unsigned)", 3, 5010, "328335367"}, // 0x10000 * 5010 + 7
};

int registerCount(const QString& kind, Path path)
{
    if (kind == QLatin1String("Double")) return path == Enron ? 2 : 4;
    if (kind.startsWith(QLatin1String("Integer 16-bit")) || kind == QLatin1String("Boolean")) return 1;
    return path == Enron ? 1 : 2;
}

// Writes one 32-bit Enron register (FC16, four data bytes for one register):
// libmodbus's own write sends two bytes per register, so it goes out raw.
void writeEnron32(quint16 port, int address, quint32 value)
{
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
    if (!ctx || modbus_connect(ctx) == -1) throw std::runtime_error("cannot connect to the Enron device");
    modbus_set_response_timeout(ctx, 10, 0); // the library's half second is short for a peer on a loaded machine
    const uint8_t request[] = {1, 0x10, uint8_t(address >> 8), uint8_t(address), 0, 1, 4,
                               uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    uint8_t reply[MODBUS_MAX_ADU_LENGTH];
    const bool ok = modbus_send_raw_request(ctx, request, int(sizeof request)) != -1
                    && modbus_receive_confirmation(ctx, reply) != -1;
    modbus_close(ctx);
    modbus_free(ctx);
    if (!ok) throw std::runtime_error("the Enron device refused a 32-bit write");
}

// The MQTT client connection "MQMaster0" as the value producers see it.
class FakePublisher : public MqttPublisher {
public:
    struct Sent {
        QString topic, value;
        int packetId, dup, qos, retain;
    };
    State current = State::Connected;
    std::vector<Sent> sent;
    State state() const override { return current; }
    void publish(const QString& topic, const QString& value, int packetId, int dup, int qos, int retain) override
    {
        sent.push_back({topic, value, packetId, dup, qos, retain});
    }
};

class DeviceAcquisition : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::ensureCoreApp();
        Clock::install(&clock);
        Notices::install(notices);
        device = std::make_unique<ModbusPeer>(ModbusPeer::Kind::Pymodbus);
        enron = std::make_unique<ModbusPeer>(ModbusPeer::Kind::Enron);
        folder = std::make_unique<test::ProgramFolder>();
        FileLog::open(folder->path(), QStringLiteral("quantrove"));
        ASSERT_NO_FATAL_FAILURE(preload());
        ASSERT_NO_FATAL_FAILURE(fillCompanion());
        ASSERT_NO_FATAL_FAILURE(fillConfig());

        link = std::make_unique<DeviceLink>(folder->path(), [this] { registry.ValuesProduced = false; });
        link->setLinkErrorHandler([this](const QString& text) { linkErrors << text; });
        link->probe(deviceRows());
        ASSERT_TRUE(link->DeviceLinkEnabled);
        ASSERT_TRUE(test::attach(*link)) << linkErrors.join('\n').toStdString();

        ReloadContext ctx;
        ctx.deviceLinkEnabled = link->DeviceLinkEnabled;
        ReloadModbus(db, registry, ctx);

        poll = std::make_unique<DevicePoll>(registry, *link);
        poll->setScaler(deviceScaler(parsers, dataNew));
        poll->setPublisher(&publisher);
        for (int k = 0; k < ValueKindCount; ++k) {
            auto t = std::make_unique<MarkedTimer>(DevicePoll::timerNames()[k], 100, MarkedTimer::Kind::Paced);
            t->setTag(tag::Running);
            MarkedTimer* raw = t.get();
            t->setHandler([this, k, raw] { poll->tick(k, *raw); });
            timers.push_back(std::move(t));
        }
        ASSERT_TRUE(test::waitUntil([this] { return cacheWarm(); }, 15000)) << "the server's cache did not fill";
        // Each timer's first tick asks for its reads; their answers land at the next one.
        for (auto& t : timers) t->fire();
        linkErrors.clear();
    }

    void TearDown() override
    {
        timers.clear();
        poll.reset();
        if (link) link->IsOnClose(DeviceLink::ServerTitle);
        link.reset();
        db = QSqlDatabase();
        ConfigDatabase::close(QStringLiteral("acquisition"));
        FileLog::close();
        folder.reset();
        enron.reset();
        device.reset();
        Notices::install(nullptr);
        Clock::install(nullptr);
    }

    void preload()
    {
        test::DeviceClient d(device->port());
        const std::pair<int, quint16> words[] = {{10, 65531}, {20, 65535}, {21, 65535}, {30, 16256}, {31, 0},
                                                 {40, 0}, {41, 16256}, {44, 0x3DCC}, {45, 0xCCCD}, {46, 0x7F80}, {47, 0}, {50, 16368},
                                                 {51, 0}, {52, 0}, {53, 0}, {60, 1234}, {61, 5}, {70, 250},
                                                 {71, 7}, {72, 5}, {80, 123}, {81, 42}};
        for (const auto& [a, v] : words) d.setHolding(a, v);
        test::DeviceClient(enron->port()).setHolding(10, 65531);
        writeEnron32(enron->port(), 5000, 0xFFFFFFFFu);
        writeEnron32(enron->port(), 5001, 0x3F800000u);
        writeEnron32(enron->port(), 5002, 0x00003F80u);
        writeEnron32(enron->port(), 5003, (1234u << 16) | 5u);
        writeEnron32(enron->port(), 5004, 0);
        writeEnron32(enron->port(), 5005, 0x00003FF0u);
    }

    void fillCompanion()
    {
        auto path = [](quint16 port, const char* type) {
            return QVariantMap{{"TopicName", "device"}, {"IPAddress", "127.0.0.1"}, {"PortNumber", port},
                               {"SlaveDeviceType", type}, {"UpdateInterval", 100}, {"DelayBetweenPoll", 0},
                               {"ReplyTimeOut", 500}, {"Retries", 0}, {"ConnectionTimeOut", 500}};
        };
        topic[Std] = folder->addTopic(path(device->port(), "Standard Modbus"));
        topic[Enron] = folder->addTopic(path(enron->port(), "Enron Modbus"));
        for (const Var& v : Vars) {
            const QString kind = QString::fromUtf8(v.kind);
            folder->addItem(topic[v.path], QString::fromUtf8(v.name), v.fc, v.address, registerCount(kind, v.path), kind);
        }
        folder->closeDatabase();
    }

    void fillConfig()
    {
        const QString file = folder->path() + QStringLiteral("/Quantrove.mdb");
        QString error;
        ASSERT_TRUE(schema::createDatabase(file, schema::Kind::Config, false, &error)) << error.toStdString();
        db = ConfigDatabase::open(QStringLiteral("acquisition"), file);
        for (const Var& v : Vars) {
            const QString name = QString::fromUtf8(v.name);
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT INTO TagVariable (Notes, DataType, DataDisplay, Scaling, TopicID, FunctionCode, "
                                     "AddressRegister, DefaultData, DataLogger, RefreshInterval, PublishName, QOS, Retain) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
            const int t = topic[v.path];
            for (const QVariant& value : QVariantList{
                     name, v.path == Std ? "Standard Modbus" : "Enron Modbus", v.kind,
                     QStringLiteral("*%1@%2#%3").arg(t).arg(v.fc).arg(v.address), t, v.fc, v.address, v.defaultData,
                     name == QLatin1String("Level") ? 1 : 0, name == QLatin1String("Level") ? "MQ" : "1000",
                     name == QLatin1String("Flow") ? "plant/flow" : "", name == QLatin1String("Flow") ? 1 : 0,
                     name == QLatin1String("Flow") ? 1 : 0})
                q.addBindValue(value);
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
    }

    int deviceRows()
    {
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT count(*) FROM TagVariable WHERE substr(Scaling, 1, 1) = '*'"));
        return q.next() ? q.value(0).toInt() : 0;
    }

    // Every register a poll needs answers from the server's cache (asked
    // through the link directly, not by a tick).
    bool cacheWarm()
    {
        const DeviceLink::Messages& ids = link->DeviceMessages;
        const int messageIds[] = {ids.MyFC1, ids.MyFC2, ids.MyFC3, ids.MyFC4, ids.MyEnCoil, ids.MyEn16, ids.MyEn32};
        for (int k = 0; k < ValueKindCount; ++k) {
            for (const DeviceVariableRecord& r : registry.DeviceTables[size_t(k)]) {
                const RegisterReads plan = planRegisterReads(k, r.ProtocolWidth, r.FunctionCode, r.AddressRegister);
                if (plan.message == ReadMessage::None) continue;
                const BatchResult b = link->readBatch(messageIds[int(plan.message)], r.TopicID, plan.addresses);
                if (!b.ok()) return false;
                for (const auto& v : b.values)
                    if (!v) return false;
            }
        }
        return true;
    }

    // One tick of the kind's timer once the reads its last tick asked for
    // are answered: it stores those answers and asks again.
    void pass(ValueKind k)
    {
        ASSERT_TRUE(test::waitUntil([&] { return !poll->readsUnderWay(int(k)); }, 10000));
        timers[size_t(k)]->fire();
    }
    void tickAll()
    {
        for (int k = 0; k < ValueKindCount; ++k) pass(ValueKind(k));
    }
    QString value(const char* name) const { return registry.IsiData(registry.indexOf(QString::fromUtf8(name))); }
    const DeviceVariableRecord* record(ValueKind k, const char* name) const
    {
        for (const auto& r : registry.DeviceTables[size_t(k)])
            if (r.Notes == QLatin1String(name)) return &r;
        return nullptr;
    }
    int topicOf(Path p) const { return topic[p]; }

    ManualClock clock;
    std::shared_ptr<RecordedNotices> notices = std::make_shared<RecordedNotices>();
    std::unique_ptr<ModbusPeer> device, enron;
    std::unique_ptr<test::ProgramFolder> folder;
    QSqlDatabase db;
    int topic[2] = {0, 0};
    VariableRegistry registry;
    std::unique_ptr<DeviceLink> link;
    TimerParsers parsers;
    ValueList dataNew;
    FakePublisher publisher;
    std::unique_ptr<DevicePoll> poll;
    std::vector<std::unique_ptr<MarkedTimer>> timers;
    QStringList linkErrors;
};

} // namespace

TEST_F(DeviceAcquisition, EveryKindStoresItsExactText)
{
    // Every variable got its device fields from the rebuild.
    for (const Var& v : Vars) {
        const int k = valueKindIndex(QString::fromUtf8(v.kind));
        const DeviceVariableRecord* r = record(ValueKind(k), v.name);
        ASSERT_NE(r, nullptr) << v.name;
        EXPECT_EQ(r->FunctionCode, v.fc) << v.name;
        EXPECT_EQ(r->ProtocolWidth, v.path == Std ? 16 : 32) << v.name;
    }
    registry.ValuesProduced = false;
    tickAll();
    EXPECT_TRUE(registry.ValuesProduced);
    for (const Var& v : Vars) EXPECT_EQ(value(v.name).toStdString(), v.expected) << v.name;
    // The store convention: the previous list holds the entry before the tick.
    const int s16 = registry.indexOf(QStringLiteral("S16"));
    EXPECT_EQ(registry.IsiLama(s16), QStringLiteral("0"));
    tickAll();
    EXPECT_EQ(registry.IsiLama(s16), QStringLiteral("-05"));
    // The infinite pattern is told once, not on every tick.
    QFile log(FileLog::path());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logText = QString::fromUtf8(log.readAll());
    EXPECT_EQ(logText.count(QStringLiteral("; Infinite: EInvalidOp: the registers hold no finite number (infinity or "
                                           "NaN); the old value stays\n")),
              1)
        << logText.toStdString();
    // So is a scaling formula that does not parse; the old value stays.
    EXPECT_EQ(logText.count(QStringLiteral("; Broken: EBracketError")), 1) << logText.toStdString();
    EXPECT_TRUE(linkErrors.isEmpty()) << linkErrors.join('\n').toStdString();

    // A rebuild that moves a variable to another register reads the new one.
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("UPDATE TagVariable SET AddressRegister = 72, Scaling = '*%1@3#72' WHERE Notes = 'S16'")
                           .arg(topicOf(Std))));
    ReloadContext ctx;
    ctx.deviceLinkEnabled = true;
    ReloadModbus(db, registry, ctx);
    tickAll(); // answers asked for the old records are dropped; the new ones are asked for
    tickAll();
    EXPECT_EQ(value("S16"), QStringLiteral("05"));
    EXPECT_EQ(value("U16"), QStringLiteral("65531"));
}

TEST_F(DeviceAcquisition, StoppedDeviceKeepsOldValuesReportsOnceAndRecovers)
{
    tickAll();
    ASSERT_EQ(value("S16"), QStringLiteral("-05"));

    device->stop();
    // The server notices the device is gone at its next poll; the link
    // reports it once.
    ASSERT_TRUE(test::waitUntil([&] {
        tickAll();
        return !linkErrors.isEmpty();
    }, 10000));
    for (int i = 0; i < 5; ++i) {
        registry.ValuesProduced = false;
        tickAll();
        EXPECT_TRUE(registry.ValuesProduced) << "the pass still completes";
    }
    ASSERT_EQ(linkErrors.size(), 1) << linkErrors.join('\n').toStdString();
    EXPECT_TRUE(linkErrors[0].contains(QStringLiteral("Device path %1").arg(topicOf(Std)))) << linkErrors[0].toStdString();
    EXPECT_NE(link->DeviceServerWindow, 0u) << "the server itself still answers";
    for (const Var& v : Vars) EXPECT_EQ(value(v.name).toStdString(), v.expected) << v.name << " keeps its old value";

    // The Enron device still answers: its values keep flowing.
    test::DeviceClient(enron->port()).setHolding(10, 7);
    ASSERT_TRUE(test::waitUntil([&] { return link->read(link->DeviceMessages.MyEn16, topicOf(Enron), 10).value == 7; }, 5000));
    tickAll(); // may store the answer read before the change
    tickAll();
    EXPECT_EQ(value("EnS16"), QStringLiteral("07"));

    // Back again, with the start values of a fresh device (holding a = 2000 + a).
    // Each kind's answers come on its own lane: every kind shows them in time.
    device->start();
    ASSERT_TRUE(test::waitUntil([&] {
        tickAll();
        return value("S16") == QLatin1String("2010") && value("U32") == QString::number(2020u * 65536u + 2021u)
               && value("Pressure") == QLatin1String("207") && value("Pump") == QLatin1String("1");
    }, 10000)) << value("S16").toStdString() << " " << value("U32").toStdString() << " " << value("Pressure").toStdString()
               << " " << value("Pump").toStdString();
    EXPECT_EQ(linkErrors.size(), 1) << linkErrors.join('\n').toStdString();
}

TEST_F(DeviceAcquisition, LoggedOnEveryUpdateQueuesOneRowPerStore)
{
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT ID FROM TagVariable WHERE Notes = 'Level'")) && q.next());
    const int id = q.value(0).toInt();
    ASSERT_EQ(registry.IsSaveData(registry.SaveDataList.indexOfName(QStringLiteral("Level"))), QString::number(id));

    ASSERT_TRUE(registry.LogQueue.empty());
    for (int i = 1; i <= 3; ++i) {
        tickAll();
        ASSERT_EQ(registry.LogQueue.size(), size_t(i)) << "one row per store, from the logged variable only";
        clock.advanceMs(100);
    }
    for (const TagLogRow& row : registry.LogQueue.rows()) {
        EXPECT_EQ(row.ID, id);
        EXPECT_EQ(row.DataValue, QStringLiteral("123"));
        EXPECT_EQ(row.PostToServer, 0);
    }
    // Each row carries the local time of its own store.
    const QDateTime start = fromDayCount(ManualClock().now());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(registry.LogQueue.rows()[size_t(i)].DataDateTime,
                  start.addMSecs(100 * i).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")));
}

TEST_F(DeviceAcquisition, PublishesOncePerChangeAndWarnsWhileDisconnected)
{
    // A pass stores what the last one asked for: after a change the first
    // may still store the answer read before it.
    auto pass = [this] { DeviceAcquisition::pass(ValueKind::UInt16); };
    const DeviceVariableRecord* flow = record(ValueKind::UInt16, "Flow");
    ASSERT_NE(flow, nullptr);
    const int position = int(flow - registry.DeviceTables[size_t(ValueKind::UInt16)].data());

    test::DeviceClient direct(device->port());
    auto change = [&](quint16 v) {
        direct.setHolding(81, v);
        ASSERT_TRUE(test::waitUntil([&] { return link->read(link->DeviceMessages.MyFC3, topicOf(Std), 81).value == v; }, 5000));
    };

    pass();
    ASSERT_EQ(publisher.sent.size(), 1u);
    EXPECT_EQ(publisher.sent[0].topic, QStringLiteral("plant/flow"));
    EXPECT_EQ(publisher.sent[0].value, QStringLiteral("42"));
    EXPECT_EQ(publisher.sent[0].packetId, position);
    EXPECT_EQ(publisher.sent[0].qos, 1);
    EXPECT_EQ(publisher.sent[0].retain, 1);
    pass();
    pass();
    EXPECT_EQ(publisher.sent.size(), 1u) << "an unchanged value is not published again";

    change(43);
    pass();
    pass();
    ASSERT_EQ(publisher.sent.size(), 2u);
    EXPECT_EQ(publisher.sent[1].value, QStringLiteral("43"));

    // Disconnected: each change shows the warning once and counts as published.
    publisher.current = MqttPublisher::State::Disconnected;
    change(44);
    pass();
    pass();
    ASSERT_EQ(notices->shown.size(), 1);
    EXPECT_TRUE(notices->shown[0].contains(QStringLiteral("TALVO Quantrove Cannot Publish To Broker")));
    EXPECT_TRUE(notices->shown[0].contains(QStringLiteral("iOVariable Name : Flow")));
    EXPECT_TRUE(notices->shown[0].contains(QStringLiteral("Topic Name : plant/flow")));
    change(45);
    pass();
    pass();
    EXPECT_EQ(notices->shown.size(), 2);

    // Connected again: what changed while down is not sent later; the next change is.
    publisher.current = MqttPublisher::State::Connected;
    pass();
    EXPECT_EQ(publisher.sent.size(), 2u);
    change(46);
    pass();
    pass();
    ASSERT_EQ(publisher.sent.size(), 3u);
    EXPECT_EQ(publisher.sent[2].value, QStringLiteral("46"));

    // Without a client connection nothing is sent and nothing is shown.
    poll->setPublisher(nullptr);
    change(47);
    pass();
    pass();
    EXPECT_EQ(publisher.sent.size(), 3u);
    EXPECT_EQ(notices->shown.size(), 2);
    EXPECT_EQ(flow->LastPublished, QStringLiteral("47"));
}

// The demo set's device variables against the demo device: the rows of both
// databases agree with each other and with what the rebuild accepts, and the
// simulated tank's values arrive converted and scaled.
TEST(DemoDevice, FeedsTheDemoDeviceVariables)
{
    test::ensureCoreApp();
    test::ProgramFolder folder(false);
    QString error;
    ASSERT_TRUE(schema::createDatabase(folder.database(), schema::Kind::Companion, true, &error)) << error.toStdString();
    const QString config = folder.path() + QStringLiteral("/Quantrove.mdb");
    ASSERT_TRUE(schema::createDatabase(config, schema::Kind::Config, true, &error)) << error.toStdString();

    // The demo's own port may be taken on a test machine: the path is moved to a free one.
    const quint16 port = test::freeTcpPort();
    folder.exec(QStringLiteral("UPDATE topics SET PortNumber = ? WHERE TopicID = 1"), {port});
    folder.closeDatabase();
    const QString portFile = folder.path() + QStringLiteral("/demo.port");
    test::PeerProcess device(QStringLiteral("demo_device.py"));
    device.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(QR_SOURCE_DIR "/tools/demo_device.py"), QStringLiteral("--port"), QString::number(port),
                  QStringLiteral("--port-file"), portFile},
                 folder.path() + QStringLiteral("/device.log"));
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(portFile) || !device.isRunning(); }, 20000) && QFile::exists(portFile))
        << device.describe().toStdString();

    {
        QSqlDatabase db = ConfigDatabase::open(QStringLiteral("demo"), config);
        VariableRegistry registry;
        QStringList linkErrors;
        DeviceLink link(folder.path(), [&] { registry.ValuesProduced = false; });
        link.setLinkErrorHandler([&](const QString& text) { linkErrors << text; });
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM TagVariable WHERE substr(Scaling, 1, 1) = '*'")) && q.next());
        EXPECT_EQ(q.value(0).toInt(), 5);
        link.probe(q.value(0).toInt());
        ASSERT_TRUE(test::attach(link));
        ReloadContext ctx;
        ctx.deviceLinkEnabled = link.DeviceLinkEnabled;
        ReloadModbus(db, registry, ctx);
        int readable = 0;
        for (const auto& table : registry.DeviceTables)
            for (const auto& r : table) readable += r.FunctionCode > 0 && r.ProtocolWidth == 16 && r.TopicID == 1 ? 1 : 0;
        EXPECT_EQ(readable, 5) << "every demo device variable is read";

        TimerParsers parsers;
        ValueList dataNew;
        DevicePoll poll(registry, link);
        poll.setScaler(deviceScaler(parsers, dataNew));
        MarkedTimer timer(QStringLiteral("demo"), 100, MarkedTimer::Kind::Paced);
        timer.setTag(tag::Running);
        auto value = [&](const char* name) { return registry.IsiData(registry.indexOf(QString::fromUtf8(name))); };
        auto number = [&](const char* name) { return value(name).toDouble(); };
        // The server's poll fills its cache; the run time counts from 0.
        ASSERT_TRUE(test::waitUntil([&] {
            for (int k = 0; k < ValueKindCount; ++k) poll.tick(k, timer);
            return number("DemoTemperature") != 0 && number("DemoRunTime") >= 1;
        }, 15000)) << linkErrors.join('\n').toStdString();
        EXPECT_GE(number("DemoTankLevel"), 10.0) << value("DemoTankLevel").toStdString();
        EXPECT_LE(number("DemoTankLevel"), 90.0) << value("DemoTankLevel").toStdString();
        EXPECT_GT(number("DemoTemperature"), 17.0);
        EXPECT_LT(number("DemoTemperature"), 26.0);
        EXPECT_TRUE(value("DemoPump") == QLatin1String("0") || value("DemoPump") == QLatin1String("1"))
            << value("DemoPump").toStdString();
        EXPECT_EQ(number("DemoPumpOnTime"), 0.0) << "the pump is off, so its time on is 0";
        EXPECT_TRUE(linkErrors.isEmpty()) << linkErrors.join('\n').toStdString();
        link.IsOnClose(DeviceLink::ServerTitle);
    }
    ConfigDatabase::close(QStringLiteral("demo"));
    device.stop();
    // The companion server went away and the device was stopped: routine, no error lines.
    QFile log(folder.path() + QStringLiteral("/device.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString output = QString::fromUtf8(log.readAll());
    EXPECT_FALSE(output.contains(QLatin1String("ERROR")) || output.contains(QLatin1String("Traceback"))) << output.toStdString();
}

// The poll's timers on the event loop, as the program runs them, against the
// companion server and devices that stop answering; every tick's and every
// supervision step's hold of the main thread is kept.
// The threads of this process now (entries of /proc/self/task).
std::set<QString> liveThreads()
{
    const QStringList ids = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return {ids.begin(), ids.end()};
}

class DevicePollHold : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::ensureCoreApp();
        folder = std::make_unique<test::ProgramFolder>();
        FileLog::open(folder->path(), QStringLiteral("quantrove"));
        const QString file = folder->path() + QStringLiteral("/Quantrove.mdb");
        QString error;
        ASSERT_TRUE(schema::createDatabase(file, schema::Kind::Config, false, &error)) << error.toStdString();
        db = ConfigDatabase::open(QStringLiteral("hold"), file);
    }

    void TearDown() override
    {
        timers.clear();
        poll.reset();
        if (link) link->IsOnClose(DeviceLink::ServerTitle);
        link.reset();
        db = QSqlDatabase();
        ConfigDatabase::close(QStringLiteral("hold"));
        FileLog::close();
        folder.reset();
    }

    int addPath(quint16 port, const char* protocol, int replyTimeoutMs)
    {
        return folder->addTopic({{"TopicName", "path"}, {"IPAddress", "127.0.0.1"}, {"PortNumber", port},
                                 {"SlaveDeviceType", protocol}, {"UpdateInterval", 100}, {"DelayBetweenPoll", 0},
                                 {"ReplyTimeOut", replyTimeoutMs}, {"Retries", 0}, {"ConnectionTimeOut", 5000}});
    }

    // A holding register read by the kind's timer (16-bit unsigned unless given).
    void addVariable(const QString& name, const char* protocol, int path, int address,
                     const QString& kind = QStringLiteral("Integer 16-bit (unsigned)"))
    {
        folder->addItem(path, name, 3, address, kind.contains(QLatin1String("32")) ? 2 : 1, kind);
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO TagVariable (Notes, DataType, DataDisplay, Scaling, TopicID, FunctionCode, "
                                 "AddressRegister, DefaultData) VALUES (?, ?, ?, ?, ?, 3, ?, '0')"));
        for (const QVariant& v : QVariantList{name, protocol, kind, QStringLiteral("*%1@3#%2").arg(path).arg(address), path, address})
            q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        ++variables;
    }

    void start()
    {
        folder->closeDatabase();
        link = std::make_unique<DeviceLink>(folder->path(), [this] { registry.ValuesProduced = false; });
        link->setLinkErrorHandler([this](const QString& text) { linkErrors << text; });
        link->probe(variables);
        ASSERT_TRUE(test::attach(*link)) << linkErrors.join('\n').toStdString();
        ReloadContext ctx;
        ctx.deviceLinkEnabled = link->DeviceLinkEnabled;
        ReloadModbus(db, registry, ctx);
        link->TimeTalvo.setHandler([this] { hold([this] { link->TimeTalvoTimer(); }); });
        threadsBeforePoll = liveThreads();
        poll = std::make_unique<DevicePoll>(registry, *link);
        for (int k = 0; k < ValueKindCount; ++k) {
            auto t = std::make_unique<MarkedTimer>(DevicePoll::timerNames()[k], 100, MarkedTimer::Kind::Paced);
            t->setTag(tag::Running);
            MarkedTimer* raw = t.get();
            t->setHandler([this, k, raw] {
                hold([&] { poll->tick(k, *raw); });
                if (ValueKind(k) == ValueKind::UInt16) ++ticks;
            });
            t->setEnabled(true);
            timers.push_back(std::move(t));
        }
    }

    void hold(const std::function<void()>& call) { longestMs = std::max(longestMs, test::heldMs(call)); }
    QString value(const char* name) const { return registry.IsiData(registry.indexOf(QString::fromUtf8(name))); }
    bool reads(const char* name, const char* expected)
    {
        return test::waitUntil([&] { return value(name) == QLatin1String(expected); }, 20000);
    }

    std::unique_ptr<test::ProgramFolder> folder;
    QSqlDatabase db;
    int variables = 0;
    VariableRegistry registry;
    QStringList linkErrors;
    std::unique_ptr<DeviceLink> link;
    std::unique_ptr<DevicePoll> poll;
    std::vector<std::unique_ptr<MarkedTimer>> timers;
    double longestMs = 0;
    int ticks = 0;
    std::set<QString> threadsBeforePoll;
};

// A device path that takes the connection and never answers (a hung PLC, a
// gateway that holds it) beside one that answers: the companion server waits
// its read bound (300 ms) for every address of the hung path it has no value
// for. The ticks never wait on that, and the answering path's values still
// arrive as its register changes.
TEST_F(DevicePollHold, AHungPathHoldsNeitherTheMainThreadNorTheValuesOfAnAnsweringPath)
{
    ModbusPeer device(ModbusPeer::Kind::Pymodbus);
    ModbusPeer hung(ModbusPeer::Kind::Enron, ModbusPeer::Options{.silent = true});
    ASSERT_NO_FATAL_FAILURE(addVariable(QStringLiteral("Stuck"), "Enron Modbus", addPath(hung.port(), "Enron Modbus", 60000), 10));
    ASSERT_NO_FATAL_FAILURE(addVariable(QStringLiteral("Level"), "Standard Modbus", addPath(device.port(), "Standard Modbus", 500), 80));
    ASSERT_NO_FATAL_FAILURE(start());

    ASSERT_TRUE(reads("Level", "2080")) << value("Level").toStdString(); // the device starts register a at 2000 + a
    test::DeviceClient(device.port()).setHolding(80, 4321);
    ASSERT_TRUE(reads("Level", "4321")) << value("Level").toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return ticks >= 10; }, 20000));
    EXPECT_LT(longestMs, 150.0) << "a tick waited on a round trip";
    EXPECT_EQ(value("Stuck"), QStringLiteral("0"));
}

// The companion server itself hangs (stopped): the reads under way get no
// answer within the link's bound (1000 ms) and the link looks for the window
// again, whose find gets no answer either (2000 ms). None of it holds the
// main thread; once the server runs again the link attaches and the values
// flow again.
TEST_F(DevicePollHold, AHungServerHoldsNeitherTheTicksNorTheSupervision)
{
    ModbusPeer device(ModbusPeer::Kind::Pymodbus);
    ASSERT_NO_FATAL_FAILURE(addVariable(QStringLiteral("Level"), "Standard Modbus", addPath(device.port(), "Standard Modbus", 500), 80));
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(reads("Level", "2080")) << value("Level").toStdString();

    const qint64 server = link->serverProcessId();
    ASSERT_GT(server, 0);
    ASSERT_EQ(::kill(pid_t(server), SIGSTOP), 0);
    struct Resume {
        qint64 pid;
        ~Resume() { ::kill(pid_t(pid), SIGCONT); }
    } resume{server};
    ASSERT_TRUE(test::waitUntil([&] { return link->DeviceServerWindow == 0; }, 20000)) << "the link noticed nothing";
    // a few finds of the window, each up to its bound
    const int lostAt = ticks;
    QElapsedTimer lost;
    lost.start();
    ASSERT_TRUE(test::waitUntil([&] { return lost.elapsed() >= 5000 && ticks >= lostAt + 10; }, 60000))
        << ticks - lostAt << " ticks; a hold of " << longestMs << " ms";
    EXPECT_EQ(link->DeviceServerWindow, 0u);

    ::kill(pid_t(server), SIGCONT);
    test::DeviceClient(device.port()).setHolding(80, 4321);
    ASSERT_TRUE(reads("Level", "4321")) << value("Level").toStdString() << "\n" << linkErrors.join('\n').toStdString();
    EXPECT_NE(link->DeviceServerWindow, 0u);
    EXPECT_LT(longestMs, 150.0) << "a tick or a supervision step waited on the server";

    // The quit while a read waits on the stopped server: the wait ends at once.
    ASSERT_EQ(::kill(pid_t(server), SIGSTOP), 0);
    QElapsedTimer stopped;
    stopped.start();
    ASSERT_TRUE(test::waitUntil([&] { return stopped.elapsed() >= 200 && poll->readsUnderWay(int(ValueKind::UInt16)); }, 20000));
    timers.clear();
    EXPECT_LT(test::heldMs([&] { poll.reset(); }), 300.0) << "the quit waited for the read's bound";
}

// A companion server's window on a thread of its own that answers each read
// of the slow path late and every other read at once, and keeps how many
// reads of each path it held at one time.
class CountingServer {
public:
    CountingServer(const QString& programFolder, int slowPath, int slowMs) : m_slowPath(slowPath), m_slowMs(slowMs)
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(&m_context, [&] {
            m_server = new WindowServer;
            m_server->setProgramFolder(programFolder);
            m_server->setHandler([this](const WindowServer::Request& r, const WindowServer::ReplyPtr& reply) { handle(r, reply); });
            listening = m_server->listen(DeviceLink::ServerTitle, &error);
        }, Qt::BlockingQueuedConnection);
    }
    ~CountingServer()
    {
        QMetaObject::invokeMethod(&m_context, [&] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    bool listening = false;
    QString error;
    std::atomic<bool> offline{false}; // the slow path refuses as a server whose device is gone
    std::atomic<int> base{0};         // a register holds base + its address

    int most(int path)
    {
        std::lock_guard lock(m_mutex);
        return m_most[path];
    }
    // Reads of other paths (or of the one given) begun while one of the slow path was held.
    int besideSlow(int path = 0)
    {
        std::lock_guard lock(m_mutex);
        return path ? m_besideSlowOf[path] : m_besideSlow;
    }

private:
    void handle(const WindowServer::Request& r, const WindowServer::ReplyPtr& reply)
    {
        if (!r.message.startsWith(QLatin1String("My"))) return reply->refuse(QStringLiteral("not a read"));
        const int path = int(r.wParam);
        {
            std::lock_guard lock(m_mutex);
            m_most[path] = std::max(m_most[path], ++m_held[path]);
            if (path != m_slowPath && m_held[m_slowPath] > 0) {
                ++m_besideSlow;
                ++m_besideSlowOf[path];
            }
        }
        auto answer = [this, r, reply, path] {
            {
                std::lock_guard lock(m_mutex);
                --m_held[path];
            }
            if (path == m_slowPath && offline) return reply->refuse(QStringLiteral("path offline: cannot connect"));
            QVector<std::optional<quint32>> values;
            for (const qint64 a : r.lParams) values << std::optional<quint32>(quint32(base + a));
            if (r.batch) reply->values(values);
            else reply->value(*values.value(0));
        };
        if (path == m_slowPath) QTimer::singleShot(m_slowMs, &m_context, answer);
        else answer();
    }

    const int m_slowPath;
    const int m_slowMs;
    QThread m_thread;
    QObject m_context;
    WindowServer* m_server = nullptr;
    std::mutex m_mutex;
    std::map<int, int> m_held, m_most, m_besideSlowOf;
    int m_besideSlow = 0;
};

// Several timer kinds read the same device path. The server sees that path's
// reads one at a time, as from one reader, so its answers (values, the path
// gone offline, values again) are noted in the order they were sent: the
// outage is told once. Another path's reads go on while the slow path's wait.
TEST_F(DevicePollHold, APathsReadsOfEveryKindGoOneAtATimeAndAnOutageIsToldOnce)
{
    const int slow = addPath(1, "Standard Modbus", 500);
    const int quick = addPath(2, "Standard Modbus", 500);
    CountingServer server(folder->path(), slow, 150);
    ASSERT_TRUE(server.listening) << server.error.toStdString();
    ASSERT_NO_FATAL_FAILURE(addVariable(QStringLiteral("A16"), "Standard Modbus", slow, 80));
    ASSERT_NO_FATAL_FAILURE(addVariable(QStringLiteral("S16"), "Standard Modbus", slow, 81, QStringLiteral("Integer 16-bit (signed)")));
    ASSERT_NO_FATAL_FAILURE(addVariable(QStringLiteral("U32"), "Standard Modbus", slow, 82, QStringLiteral("Integer 32-bit (unsigned)")));
    ASSERT_NO_FATAL_FAILURE(addVariable(QStringLiteral("Q16"), "Standard Modbus", quick, 90));
    ASSERT_NO_FATAL_FAILURE(start());

    ASSERT_TRUE(reads("A16", "80") && reads("S16", "81") && reads("Q16", "90")) << linkErrors.join('\n').toStdString();
    server.offline = true;
    ASSERT_TRUE(test::waitUntil([&] { return !linkErrors.isEmpty(); }, 20000));
    const int at = ticks;
    ASSERT_TRUE(test::waitUntil([&] { return ticks >= at + 20; }, 60000));
    server.base = 1000;
    server.offline = false;
    ASSERT_TRUE(reads("A16", "1080") && reads("S16", "1081") && reads("Q16", "1090"))
        << value("A16").toStdString() << " " << value("S16").toStdString() << "\n" << linkErrors.join('\n').toStdString();

    EXPECT_EQ(server.most(slow), 1) << "reads of one path overlapped";
    EXPECT_GT(server.besideSlow(), 0) << "another path waited for the slow one";
    ASSERT_EQ(linkErrors.size(), 1) << linkErrors.join('\n').toStdString();
    EXPECT_TRUE(linkErrors[0].startsWith(QStringLiteral("Device path %1 ").arg(slow))) << linkErrors[0].toStdString();
}

// More paths than the poll has threads for. A path whose reads are held long
// (a device that takes the connection and never answers, read up to the
// server's bound) holds a thread only while its read waits: every answering
// path, whichever it came after, is still read while the slow path's read
// waits, and each gets its new value.
TEST_F(DevicePollHold, AHeldPathHoldsNoOtherPathAlsoPastAsManyPathsAsThreads)
{
    const int slow = addPath(1, "Standard Modbus", 500);
    CountingServer server(folder->path(), slow, 600);
    ASSERT_TRUE(server.listening) << server.error.toStdString();
    ASSERT_NO_FATAL_FAILURE(addVariable(QStringLiteral("Slow"), "Standard Modbus", slow, 70));
    std::vector<int> quick;
    for (int i = 0; i < DeviceReads::MaxThreads; ++i) {
        quick.push_back(addPath(quint16(2 + i), "Standard Modbus", 500));
        ASSERT_NO_FATAL_FAILURE(addVariable(QStringLiteral("Q%1").arg(i), "Standard Modbus", quick.back(), 100 + i));
    }
    ASSERT_NO_FATAL_FAILURE(start());

    auto waiting = [&] {
        QStringList paths;
        for (const int p : quick)
            if (server.besideSlow(p) == 0) paths << QString::number(p);
        return paths;
    };
    ASSERT_TRUE(test::waitUntil([&] { return waiting().isEmpty(); }, 30000))
        << "paths read only while the slow one was not: " << waiting().join(' ').toStdString();
    server.base = 1000;
    for (int i = 0; i < int(quick.size()); ++i) {
        const QByteArray name = QStringLiteral("Q%1").arg(i).toUtf8();
        const QByteArray expected = QByteArray::number(1100 + i);
        ASSERT_TRUE(reads(name.constData(), expected.constData())) << name.constData() << " " << value(name.constData()).toStdString();
    }
    EXPECT_EQ(server.most(slow), 1) << "reads of one path overlapped";
    EXPECT_LT(longestMs, 150.0) << "a tick waited on a round trip";

    // As at the program's end: once the poll is gone none of its read
    // threads runs on (a thread still tearing itself down would race the
    // program's own end), looked at right away, not after a wait. A few
    // rounds, each with the threads of every path under way, since such a
    // thread is often but not always through by then.
    for (int round = 1; round <= 8; ++round) {
        poll.reset();
        QStringList left;
        for (const QString& id : liveThreads())
            if (!threadsBeforePoll.count(id)) left << id;
        ASSERT_TRUE(left.isEmpty()) << "round " << round << ", threads still running: " << left.join(' ').toStdString();
        poll = std::make_unique<DevicePoll>(registry, *link);
        server.base = 1000 * (round + 1);
        for (int i = 0; i < int(quick.size()); ++i) {
            const QByteArray name = QStringLiteral("Q%1").arg(i).toUtf8();
            const QByteArray expected = QByteArray::number(server.base + 100 + i);
            ASSERT_TRUE(reads(name.constData(), expected.constData())) << name.constData() << " " << value(name.constData()).toStdString();
        }
    }
}
