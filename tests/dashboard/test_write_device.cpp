// The device write path with real parts: a toggle switch of a device
// variable puts the value into the companion `items` mailbox, the built
// `talvo` writes the coil of a pymodbus device on 127.0.0.1, and the next
// poll reads it back into the registry and onto the switch. Without an
// attached server the operator is told the write failed.
#include "WritesFixture.h"
#include "KorvaneTestKit.h"
#include "links/BrokerTestKit.h"
#include "common/ValueKind.h"
#include "registry/DeviceLink.h"
#include "registry/DevicePoll.h"
#include "registry/ReloadModbus.h"
#include "dashboard/WriteDialogs.h"
#include "widgets/ToggleSwitch.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <gtest/gtest.h>

namespace qr::test {
namespace {

constexpr int CoilAddress = 4; // off when the device starts

class WriteDeviceTest : public WritesFixture {
protected:
    void SetUp() override
    {
        WritesFixture::SetUp();
        folder = std::make_unique<ProgramFolder>();
    }
    void TearDown() override
    {
        poll.reset();
        if (link) link->IsOnClose(DeviceLink::ServerTitle);
        link.reset();
        folder.reset();
        device.reset();
        WritesFixture::TearDown();
    }

    // The variable Pump on a coil of a device at `port`, in both databases.
    void pumpOnCoil(quint16 port, int address = CoilAddress, int replyTimeOutMs = 500)
    {
        topic = folder->addTopic({{"TopicName", "device"}, {"IPAddress", "127.0.0.1"}, {"PortNumber", port},
                                  {"UpdateInterval", 100}, {"ReplyTimeOut", replyTimeOutMs}, {"Retries", 0},
                                  {"ConnectionTimeOut", 500}});
        folder->addItem(topic, QStringLiteral("Pump"), 1, address, 1, QStringLiteral("Boolean"));
        folder->closeDatabase();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO TagVariable (Notes, DataType, DataDisplay, Scaling, TopicID, FunctionCode, "
                                 "AddressRegister, DefaultData) VALUES ('Pump', 'Standard Modbus', 'Boolean', ?, ?, 1, ?, '0')"));
        q.addBindValue(QStringLiteral("*%1@1#%2").arg(topic).arg(address));
        q.addBindValue(topic);
        q.addBindValue(address);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        item(1, QStringLiteral("Pump"), QStringLiteral("Standard Modbus"));
    }

    void makeLink()
    {
        link = std::make_unique<DeviceLink>(folder->path(), [this] { registry.ValuesProduced = false; });
        link->setLinkErrorHandler([this](const QString& text) { linkErrors << text; });
        link->probe(1);
        writes.setDeviceLink(link.get());
    }

    // The poll of Boolean device variables until Pump reads `expected`.
    bool pollsAs(const QString& expected, const QString& name = QStringLiteral("Pump"),
                 ValueKind kind = ValueKind::Boolean)
    {
        return waitUntil([&] {
            poll->tick(int(kind), *pollTimer);
            return value(name) == expected;
        }, 10000);
    }

    // The values the Enron device took at `address` of `table` ("coillog",
    // "r16log"), in order, as a JSON array.
    std::string taken(const char* table, int address) const
    {
        const QJsonArray values = device->enronState().value(QLatin1String(table)).toObject().value(QString::number(address)).toArray();
        return QJsonDocument(values).toJson(QJsonDocument::Compact).toStdString();
    }
    // Waits until the device has taken at least `count` values there and no write is left.
    bool takenAll(const char* table, int address, int count)
    {
        return waitUntil([&] {
            return device->enronState().value(QLatin1String(table)).toObject().value(QString::number(address)).toArray().size() >= count
                && link->writeQueue().busyCount() == 0;
        }, 60000);
    }

    std::unique_ptr<ModbusPeer> device;
    std::unique_ptr<ProgramFolder> folder;
    std::unique_ptr<DeviceLink> link;
    std::unique_ptr<DevicePoll> poll;
    MarkedTimer* pollTimer = nullptr;
    QStringList linkErrors;
    int topic = 0;
};

TEST_F(WriteDeviceTest, SwitchWritesTheCoilAndThePollReadsItBack)
{
    device = std::make_unique<ModbusPeer>(ModbusPeer::Kind::Pymodbus);
    ASSERT_NO_FATAL_FAILURE(pumpOnCoil(device->port()));
    makeLink();
    ASSERT_TRUE(attach(*link)) << linkErrors.join('\n').toStdString();
    ReloadContext ctx;
    ctx.deviceLinkEnabled = link->DeviceLinkEnabled;
    ReloadModbus(db, registry, ctx);
    poll = std::make_unique<DevicePoll>(registry, *link);
    pollTimer = new MarkedTimer(DevicePoll::timerNames()[int(ValueKind::Boolean)], 100, MarkedTimer::Kind::Paced,
                                window.get());
    pollTimer->setTag(tag::Running);
    build();
    ASSERT_TRUE(waitUntil([&] { return link->read(QStringLiteral("MyFC1"), topic, CoilAddress).ok(); }, 15000))
        << linkErrors.join('\n').toStdString();
    ASSERT_TRUE(pollsAs(QStringLiteral("0")));
    pass();
    auto* s = qobject_cast<ToggleSwitch*>(toggleSwitch(1));
    ASSERT_TRUE(s);
    ASSERT_FALSE(s->isOn());

    press(s);
    EXPECT_EQ(value(QStringLiteral("Pump")), QStringLiteral("0")) << "the registry learns it from the poll";
    EXPECT_TRUE(waitUntil([&] { return DeviceClient(device->port()).coil(CoilAddress); }, 15000))
        << "the device has the value once its write has run";
    ASSERT_TRUE(pollsAs(QStringLiteral("1")));
    pass();
    EXPECT_TRUE(s->isOn());

    press(s);
    EXPECT_TRUE(pollsAs(QStringLiteral("0")));
    EXPECT_FALSE(DeviceClient(device->port()).coil(CoilAddress));
    EXPECT_TRUE(dialogs->shown.empty()) << (dialogs->shown.empty() ? "" : dialogs->shown[0].text.toStdString());
}

// The operator's dialogs end to end: a value box of a holding register
// writes through the register dialog, a confirmed switch through the coil
// dialog; the device has the value and the next poll shows it.
TEST_F(WriteDeviceTest, RegisterAndCoilDialogsWriteTheDevice)
{
    constexpr int Register = 80; // the device starts it at 2080
    device = std::make_unique<ModbusPeer>(ModbusPeer::Kind::Pymodbus);
    ASSERT_NO_FATAL_FAILURE(pumpOnCoil(device->port()));
    const QString kind = QStringLiteral("Integer 16-bit (unsigned)");
    folder->addItem(topic, QStringLiteral("Setpoint"), 3, Register, 1, kind);
    folder->closeDatabase();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO TagVariable (Notes, DataType, DataDisplay, Scaling, TopicID, FunctionCode, "
                             "AddressRegister, DefaultData, MinValue, MaxValue) VALUES ('Setpoint', 'Standard Modbus', ?, ?, ?, "
                             "3, ?, '0', 0, 5000)"));
    for (const QVariant& v : QVariantList{kind, QStringLiteral("*%1@3#%2").arg(topic).arg(Register), topic, Register})
        q.addBindValue(v);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    valueBox(2, QStringLiteral("Setpoint"), QStringLiteral("Standard Modbus"), QStringLiteral("0"), kind);
    makeLink();
    ASSERT_TRUE(attach(*link)) << linkErrors.join('\n').toStdString();
    ReloadContext ctx;
    ctx.deviceLinkEnabled = link->DeviceLinkEnabled;
    ReloadModbus(db, registry, ctx);
    poll = std::make_unique<DevicePoll>(registry, *link);
    pollTimer = new MarkedTimer(DevicePoll::timerNames()[int(ValueKind::Boolean)], 100, MarkedTimer::Kind::Paced,
                                window.get());
    pollTimer->setTag(tag::Running);
    panel->resize(1280, 900);
    build();
    installClicks();
    ASSERT_TRUE(waitUntil([&] { return link->read(QStringLiteral("MyFC3"), topic, Register).ok(); }, 15000))
        << linkErrors.join('\n').toStdString();
    ASSERT_TRUE(pollsAs(QStringLiteral("2080"), QStringLiteral("Setpoint"), ValueKind::UInt16));
    auto* box = widget<QLineEdit>(QStringLiteral("ItemTagData2"));
    ASSERT_TRUE(box);
    box->setText(QStringLiteral("2080"));

    QString path, address, old;
    onModal<TForm29>(QStringLiteral("Form29"), [&](TForm29& f) {
        path = f.LbSlaveID->text();
        address = f.LbAddress->text();
        old = f.eOLD->text();
        QTest::keyClicks(f.eNew, QStringLiteral("6000"));
        f.WriteButton->click(); // above the maximum: refused
        f.eNew->clear();
        QTest::keyClicks(f.eNew, QStringLiteral("1234"));
        f.WriteButton->click();
    });
    click(box);
    EXPECT_EQ(path, QString::number(topic));
    EXPECT_EQ(address, QString::number(Register));
    EXPECT_EQ(old, QStringLiteral("2080"));
    EXPECT_TRUE(dialogs->showed(QStringLiteral("Minimum Value = 0\r\nMaximum Value = 5000")));
    EXPECT_EQ(DeviceClient(device->port()).holding(Register, 1).at(0), 1234) << "the device has the value at once";
    EXPECT_EQ(state.WriteTargetName, QStringLiteral("Setpoint"));
    EXPECT_TRUE(pollsAs(QStringLiteral("1234"), QStringLiteral("Setpoint"), ValueKind::UInt16));

    ASSERT_TRUE(pollsAs(QStringLiteral("0")));
    pass();
    enableEvent = true;
    QString current, next;
    onModal<TForm10>(QStringLiteral("Form10"), [&](TForm10& f) {
        current = f.CurrentState->text();
        next = f.NewState->text();
        EXPECT_TRUE(f.WriteButton->isEnabled());
        f.WriteButton->click();
    });
    press(toggleSwitch(1));
    EXPECT_EQ(current, QStringLiteral("OFF"));
    EXPECT_EQ(next, QStringLiteral("ON"));
    EXPECT_TRUE(DeviceClient(device->port()).coil(CoilAddress));
    EXPECT_TRUE(pollsAs(QStringLiteral("1")));
    EXPECT_FALSE(dialogs->showed(WritePaths::DeviceWriteFailedText));
}

// A device that takes the connection and never answers: the register
// dialog waits for the write's end (seconds, the server's own bound) with the
// busy cursor while the event loop runs on, then tells the operator.
TEST_F(WriteDeviceTest, RegisterDialogWaitsForASilentDeviceWithoutHoldingTheWindow)
{
    constexpr int Register = 41;
    device = std::make_unique<ModbusPeer>(ModbusPeer::Kind::Enron, ModbusPeer::Options{.silent = true});
    topic = folder->addTopic({{"TopicName", "hung"}, {"IPAddress", "127.0.0.1"}, {"PortNumber", device->port()},
                              {"UpdateInterval", 1000}, {"ReplyTimeOut", 30000}, {"Retries", 0}, {"ConnectionTimeOut", 5000}});
    const QString kind = QStringLiteral("Integer 16-bit (unsigned)");
    const int itemId = folder->addItem(topic, QStringLiteral("Setpoint"), 3, Register, 1, kind);
    folder->closeDatabase();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO TagVariable (Notes, DataType, DataDisplay, Scaling, TopicID, FunctionCode, "
                             "AddressRegister, DefaultData, MinValue, MaxValue) VALUES ('Setpoint', 'Standard Modbus', ?, ?, ?, "
                             "3, ?, '0', 0, 5000)"));
    for (const QVariant& v : QVariantList{kind, QStringLiteral("*%1@3#%2").arg(topic).arg(Register), topic, Register})
        q.addBindValue(v);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    valueBox(1, QStringLiteral("Setpoint"), QStringLiteral("Standard Modbus"), QStringLiteral("0"), kind);
    variable(QStringLiteral("Setpoint"), QStringLiteral("7"));
    makeLink();
    ASSERT_TRUE(attach(*link)) << linkErrors.join('\n').toStdString();
    panel->resize(1280, 900);
    build();
    installClicks();

    int turns = 0, busyTurns = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] {
        ++turns;
        if (QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor) ++busyTurns;
    });
    int turnsInWrite = -1;
    bool shownDuringWrite = true;
    onModal<TForm29>(QStringLiteral("Form29"), [&](TForm29& f) {
        QTest::keyClicks(f.eNew, QStringLiteral("1234"));
        beat.start(20);
        const int before = turns;
        f.WriteButton->click();
        turnsInWrite = turns - before;
        shownDuringWrite = dialogs->showed(WritePaths::DeviceWriteFailedText);
        beat.stop();
    });
    click(widget<QLineEdit>(QStringLiteral("ItemTagData1")));
    EXPECT_GT(turnsInWrite, 0) << "the event loop ran while the dialog waited";
    EXPECT_GT(busyTurns, 0) << "with the busy cursor";
    EXPECT_TRUE(shownDuringWrite) << "the dialog waited for the write's end";
    EXPECT_EQ(folder->itemContent(itemId), QStringLiteral("1234"));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// A broker client with a user who may write, publishing to the variables
// of the link's device.
struct BrokerWriter {
    explicit BrokerWriter(DeviceLink& link, const QStringList& variables)
    {
        rig.user(QStringLiteral("writer"), QStringLiteral("secret"), true);
        for (const QString& variable : variables) rig.variable(variable, QStringLiteral("0"));
        rig.start(nullptr, &link);
        client = std::make_unique<RawClient>(rig.port);
        loggedIn = client->login(QStringLiteral("writer"), QStringLiteral("secret"), QStringLiteral("writer")) == 0;
    }
    void publish(const QString& variable, const QByteArray& payload)
    {
        mqtt::PublishFields f;
        f.topic = variable;
        f.payload = payload;
        client->send(mqtt::writePublish(f));
    }
    BrokerRig rig;
    std::unique_ptr<RawClient> client;
    bool loggedIn = false;
};

// Only the device's answer to the first write comes late: that write holds
// the path for that long, and the writes behind it wait. The server's own
// reads of the item answer at once, whenever they come (had the first of
// them taken the late answer, the first write could come after it and hold
// nothing).
ModbusPeer::Options firstWriteLate() { return {.delayMs = 2500, .slowCount = 1, .slowWrites = true}; }

// The operator's register dialog writes while a broker client's earlier
// value still holds the path, and the client writes the variable again
// while the operator's value waits: the device takes the three values in
// turn, and the dialog tells the operator's own write's end.
TEST_F(WriteDeviceTest, RegisterDialogValueIsWrittenBeforeABrokerClientsNewerValue)
{
    constexpr int Register = 41;
    device = std::make_unique<ModbusPeer>(ModbusPeer::Kind::Enron, firstWriteLate());
    topic = folder->addTopic({{"TopicName", "slow"}, {"IPAddress", "127.0.0.1"}, {"PortNumber", device->port()},
                              {"UpdateInterval", 1000}, {"ReplyTimeOut", 10000}, {"Retries", 0}, {"ConnectionTimeOut", 5000}});
    const QString kind = QStringLiteral("Integer 16-bit (unsigned)");
    const int itemId = folder->addItem(topic, QStringLiteral("Setpoint"), 3, Register, 1, kind);
    folder->closeDatabase();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO TagVariable (Notes, DataType, DataDisplay, Scaling, TopicID, FunctionCode, "
                             "AddressRegister, DefaultData, MinValue, MaxValue) VALUES ('Setpoint', 'Standard Modbus', ?, ?, ?, "
                             "3, ?, '0', 0, 5000)"));
    for (const QVariant& v : QVariantList{kind, QStringLiteral("*%1@3#%2").arg(topic).arg(Register), topic, Register})
        q.addBindValue(v);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    valueBox(1, QStringLiteral("Setpoint"), QStringLiteral("Standard Modbus"), QStringLiteral("0"), kind);
    variable(QStringLiteral("Setpoint"), QStringLiteral("7"));
    makeLink();
    ASSERT_TRUE(attach(*link)) << linkErrors.join('\n').toStdString();

    BrokerWriter peer(*link, {QStringLiteral("Setpoint")});
    ASSERT_TRUE(peer.loggedIn);
    panel->resize(1280, 900);
    build();
    installClicks();

    peer.publish(QStringLiteral("Setpoint"), "111");
    // under way once its value is in the mailbox (until then a newer value would take its place)
    ASSERT_TRUE(waitUntil([&] { return folder->itemContent(itemId) == QStringLiteral("111"); }, 15000));
    // the client's newer value, as soon as the operator's waits behind its first
    bool published = false;
    QTimer newer;
    QObject::connect(&newer, &QTimer::timeout, [&] {
        if (published || link->writeQueue().busyCount() < 2) return;
        peer.publish(QStringLiteral("Setpoint"), "222");
        published = true;
    });
    bool failedShown = true;
    onModal<TForm29>(QStringLiteral("Form29"), [&](TForm29& f) {
        QTest::keyClicks(f.eNew, QStringLiteral("1234"));
        newer.start(5);
        f.WriteButton->click();
        failedShown = dialogs->showed(WritePaths::DeviceWriteFailedText);
    });
    click(widget<QLineEdit>(QStringLiteral("ItemTagData1")));
    ASSERT_TRUE(published);
    EXPECT_FALSE(failedShown);

    ASSERT_TRUE(takenAll("r16log", Register, 2)) << taken("r16log", Register);
    EXPECT_EQ(taken("r16log", Register), "[111,1234,222]");
    EXPECT_EQ(folder->itemContent(itemId), QStringLiteral("222"));
    EXPECT_FALSE(dialogs->showed(WritePaths::DeviceWriteFailedText));
}

// The same with a switch that writes without asking: a broker client's
// newer value never takes the place of the operator's.
TEST_F(WriteDeviceTest, SwitchValueIsWrittenBeforeABrokerClientsNewerValue)
{
    constexpr int Coil = 5; // off when the device starts
    device = std::make_unique<ModbusPeer>(ModbusPeer::Kind::Enron, firstWriteLate());
    ASSERT_NO_FATAL_FAILURE(pumpOnCoil(device->port(), Coil, 10000));
    variable(QStringLiteral("Pump"), QStringLiteral("1"));
    makeLink();
    ASSERT_TRUE(attach(*link)) << linkErrors.join('\n').toStdString();
    BrokerWriter peer(*link, {QStringLiteral("Pump")});
    ASSERT_TRUE(peer.loggedIn);
    build();
    pass();

    peer.publish(QStringLiteral("Pump"), "1");
    ASSERT_TRUE(waitUntil([&] { return folder->itemContent(1) == QStringLiteral("1"); }, 15000));
    press(toggleSwitch(1)); // on: writes off
    peer.publish(QStringLiteral("Pump"), "1");
    ASSERT_TRUE(takenAll("coillog", Coil, 2)) << taken("coillog", Coil);
    EXPECT_EQ(taken("coillog", Coil), "[1,0,1]");
    EXPECT_EQ(folder->itemContent(1), QStringLiteral("1"));
    EXPECT_FALSE(dialogs->showed(WritePaths::DeviceWriteFailedText));
}

// A slow device with a broker client's values for many of its variables
// ahead of the operator's: the dialog's wait ends before the value's turn
// comes. The failure it tells is the whole truth: the value is not written
// later behind the operator's back.
TEST_F(WriteDeviceTest, RegisterDialogValueNotWrittenAfterItsWaitEnded)
{
    constexpr int Register = 41;
    constexpr int Others = 16; // at 2.5 s each, far past the dialog's wait
    device = std::make_unique<ModbusPeer>(ModbusPeer::Kind::Enron, ModbusPeer::Options{.delayMs = 2500});
    topic = folder->addTopic({{"TopicName", "slow"}, {"IPAddress", "127.0.0.1"}, {"PortNumber", device->port()},
                              {"UpdateInterval", 60000}, {"ReplyTimeOut", 10000}, {"Retries", 0}, {"ConnectionTimeOut", 5000}});
    const QString kind = QStringLiteral("Integer 16-bit (unsigned)");
    const int itemId = folder->addItem(topic, QStringLiteral("Setpoint"), 3, Register, 1, kind);
    QStringList others;
    for (int i = 0; i < Others; ++i) {
        others << QStringLiteral("Level%1").arg(i);
        folder->addItem(topic, others.back(), 3, 10 + i, 1, kind);
    }
    folder->closeDatabase();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO TagVariable (Notes, DataType, DataDisplay, Scaling, TopicID, FunctionCode, "
                             "AddressRegister, DefaultData, MinValue, MaxValue) VALUES ('Setpoint', 'Standard Modbus', ?, ?, ?, "
                             "3, ?, '0', 0, 5000)"));
    for (const QVariant& v : QVariantList{kind, QStringLiteral("*%1@3#%2").arg(topic).arg(Register), topic, Register})
        q.addBindValue(v);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    valueBox(1, QStringLiteral("Setpoint"), QStringLiteral("Standard Modbus"), QStringLiteral("0"), kind);
    variable(QStringLiteral("Setpoint"), QStringLiteral("7"));
    makeLink();
    ASSERT_TRUE(attach(*link)) << linkErrors.join('\n').toStdString();

    BrokerWriter peer(*link, others);
    ASSERT_TRUE(peer.loggedIn);
    panel->resize(1280, 900);
    build();
    installClicks();

    for (const QString& name : others) peer.publish(name, "500");
    ASSERT_TRUE(waitUntil([&] { return link->writeQueue().busyCount() >= Others; }, 15000));
    bool failedShown = false;
    onModal<TForm29>(QStringLiteral("Form29"), [&](TForm29& f) {
        QTest::keyClicks(f.eNew, QStringLiteral("1234"));
        f.WriteButton->click();
        failedShown = dialogs->showed(WritePaths::DeviceWriteFailedText);
    });
    click(widget<QLineEdit>(QStringLiteral("ItemTagData1")));
    EXPECT_TRUE(failedShown);

    ASSERT_TRUE(waitUntil([&] { return link->writeQueue().busyCount() == 0; }, 120000));
    for (int i = 0; i < Others; ++i) EXPECT_EQ(taken("r16log", 10 + i), "[500]") << i;
    EXPECT_EQ(taken("r16log", Register), "[]");
    EXPECT_NE(folder->itemContent(itemId), QStringLiteral("1234"));
}

TEST_F(WriteDeviceTest, ServerNotAttachedTellsTheOperatorAfterTheMailboxWasPosted)
{
    ASSERT_NO_FATAL_FAILURE(pumpOnCoil(1));
    makeLink(); // never attached
    variable(QStringLiteral("Pump"), QStringLiteral("0"));
    build();
    pass();
    press(toggleSwitch(1));
    EXPECT_TRUE(waitUntil([&] { return dialogs->showed(QStringLiteral("Cannot Update Data To Device Slave..!")); }, 15000));
    EXPECT_EQ(folder->itemContent(1), QStringLiteral("1"));

    dialogs->shown.clear();
    writes.WriteDeviceValue(QStringLiteral("Nobody' OR '1'='1"), QStringLiteral("1"), DeviceLink::Writer::Operator);
    ASSERT_TRUE(waitUntil([&] { return link->writeQueue().busyCount() == 0; }, 15000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialogs->shown.empty()) << "no items row: nothing written, nothing shown";
    EXPECT_EQ(folder->itemContent(1), QStringLiteral("1"));
}

} // namespace
} // namespace qr::test
