// The whole device path with real parts: DeviceLink -> window messages ->
// the built `talvo` -> a Modbus device on 127.0.0.1 -> back. Reads of every
// kind, writes through the items mailbox by data type, a device that stops
// and comes back, a server that is killed, and bad input.
#include "KorvaneTestKit.h"
#include "platform/Clock.h"
#include "platform/ConfigDatabase.h"
#include "platform/FileLog.h"
#include "platform/RuntimeDir.h"
#include "peers/SocatPair.h"
#include "registry/DeviceLink.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <gtest/gtest.h>
#include <signal.h>

#include <memory>

using namespace qr;
using test::ModbusPeer;

namespace {

// Each test gets a ManualClock, a ProgramFolder and a DeviceLink; SetUp installs the clock and
// TearDown takes the pieces down in reverse.
class KorvaneLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::ensureCoreApp();
        // The program's Clock reads this ManualClock from here on, so clock.advanceMs moves
        // program time without any waiting.
        Clock::install(&clock);
    }
    void TearDown() override
    {
        // The server is closed through the link before the link is destroyed; FileLog, opened on
        // the folder's path, is closed before the folder goes, and the clock is uninstalled last.
        if (link) link->IsOnClose(DeviceLink::ServerTitle);
        link.reset();
        FileLog::close();
        folder.reset();
        Clock::install(nullptr);
    }

    void makeFolder(bool withDatabase = true)
    {
        folder = std::make_unique<test::ProgramFolder>(withDatabase);
        FileLog::open(folder->path(), QStringLiteral("quantrove"));
    }

    QStringList logLines() const
    {
        QFile f(FileLog::path());
        // A log that cannot be opened gives an empty list; a log ending in a newline gives a last
        // empty element.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')) : QStringList();
    }

    // TopicName, IPAddress and PortNumber always override what more holds; UpdateInterval is 200
    // ms unless given.
    int addPath(quint16 port, QVariantMap more = {})
    {
        more.insert(QStringLiteral("TopicName"), QStringLiteral("device"));
        more.insert(QStringLiteral("IPAddress"), QStringLiteral("127.0.0.1"));
        more.insert(QStringLiteral("PortNumber"), port);
        if (!more.contains(QStringLiteral("UpdateInterval"))) more.insert(QStringLiteral("UpdateInterval"), 200);
        return folder->addTopic(more);
    }

    void makeLink()
    {
        // The callback only counts its calls, which ReadsEveryFunctionCodeFromTheDevice expects to
        // be above zero.
        link = std::make_unique<DeviceLink>(folder->path(), [this] { ++valuesProducedCleared; });
        link->setLinkErrorHandler([this](const QString& text) { linkErrors << text; });
        // probe(0) starts nothing (see ProbeNeedsDeviceVariablesAndTheServerProgram), so 1 is
        // passed here.
        link->probe(1);
    }

    void attached()
    {
        makeLink();
        ASSERT_TRUE(test::attach(*link)) << linkErrors.join('\n').toStdString();
    }

    // Reads until the value is there (the poll and the device are real).
    bool readsAs(int message, int topic, int address, quint32 expected, int timeoutMs = 5000)
    {
        // A failed read or an old value keeps the wait going until timeoutMs, so a value still on
        // its way through the server's polling is waited for.
        return test::waitUntil([&] {
            const auto r = link->read(message, topic, address);
            return r.ok() && r.value == expected;
        }, timeoutMs);
    }

    ManualClock clock;
    std::unique_ptr<test::ProgramFolder> folder;
    std::unique_ptr<DeviceLink> link;
    QStringList linkErrors;
    int valuesProducedCleared = 0;
};

int linesContaining(const QStringList& lines, const QString& part)
{
    int n = 0;
    for (const QString& l : lines) n += l.contains(part) ? 1 : 0;
    return n;
}

} // namespace

TEST_F(KorvaneLink, ReadsEveryFunctionCodeFromTheDevice)
{
    // The peer starts first because its port goes into the topics row.
    ModbusPeer device(ModbusPeer::Kind::Pymodbus);
    makeFolder();
    const int path = addPath(device.port());
    folder->addItem(path, QStringLiteral("Level"), 3, 10, 1, QStringLiteral("Integer 16-bit (unsigned)"));
    attached();
    EXPECT_TRUE(link->DeviceLinkWanted);
    EXPECT_TRUE(link->DeviceLinkEnabled);
    EXPECT_GT(valuesProducedCleared, 0);
    // Once attached, the supervision timer is off.
    EXPECT_FALSE(link->TimeTalvo.enabled()); // attached: supervision ends
    const auto& m = link->DeviceMessages;
    // Message ids are numbered from WindowMessages::FirstMessageId, MyEn32 eight past it.
    EXPECT_EQ(m.ModbusApp, WindowMessages::FirstMessageId);
    EXPECT_EQ(m.MyEn32, WindowMessages::FirstMessageId + 8);

    const struct {
        int message;
        int address;
        quint32 value;
    } reads[] = {{m.MyFC1, 3, 1}, {m.MyFC1, 4, 0}, {m.MyFC2, 5, 1}, {m.MyFC2, 4, 0},
                 {m.MyFC3, 10, 2010}, {m.MyFC3, 0, 2000}, {m.MyFC4, 10, 1010}, {m.MyFC4, 299, 1299}};
    for (const auto& r : reads) {
        const auto answer = link->read(r.message, path, r.address);
        EXPECT_TRUE(answer.ok()) << answer.reason.toStdString();
        EXPECT_EQ(answer.value, r.value) << link->messages().messageName(r.message).toStdString() << " " << r.address;
    }
    EXPECT_EQ(link->read(QStringLiteral("MyFC3"), path, 11).value, 2011u);

    QVector<int> addresses;
    for (int a = 100; a < 200; ++a) addresses << a;
    // One batch of 100 addresses; entry i is address 100 + i, so i = 5 must read 2105.
    const auto batch = link->readBatch(m.MyFC3, path, addresses);
    ASSERT_TRUE(batch.ok()) << batch.reason.toStdString();
    for (int i = 0; i < 100; ++i) EXPECT_EQ(batch.values[i], std::optional<quint32>(2100 + i)) << i;

    // A change on the device shows up through the server's own polling.
    test::DeviceClient(device.port()).setHolding(10, 777);
    // The direct write bypasses the program, so the new value can only arrive through the server's
    // polling, which readsAs waits for.
    EXPECT_TRUE(readsAs(m.MyFC3, path, 10, 777));
    EXPECT_TRUE(linkErrors.isEmpty()) << linkErrors.join('\n').toStdString();
}

TEST_F(KorvaneLink, WritesReachTheDeviceByDataType)
{
    ModbusPeer device(ModbusPeer::Kind::Pymodbus);
    makeFolder();
    const int path = addPath(device.port());
    // Expected words, high word first unless named otherwise: "-5" in 16 bits is 65536 - 5 =
    // 65531; 305419896 is 0x12345678; 1.0 as float is 0x3F800000, which FlowLow stores low word
    // first; -0.1 as double is 0xBFB999999999999A; 51234 is 5 * 10000 + 1234, stored as {1234, 5};
    // "Hi!" takes two characters per word, padded with zeros.
    const struct {
        const char* name;
        const char* type;
        int fc;
        int address;
        int length;
        const char* value;
        std::vector<quint16> words; // empty: a coil, expected on
    } writes[] = {
        {"Pump", "Boolean", 1, 7, 1, "1", {}},
        {"T16", "Integer 16-bit (signed)", 3, 20, 1, "-5", {65531}},
        {"U16", "Integer 16-bit (unsigned)", 3, 21, 1, "65531", {65531}},
        {"T32", "Integer 32-bit (signed)", 3, 30, 2, "-2", {0xFFFF, 0xFFFE}},
        {"U32", "Integer 32-bit (unsigned)", 3, 32, 2, "305419896", {0x1234, 0x5678}},
        {"Flow", "Float", 3, 40, 2, "1", {0x3F80, 0x0000}},
        {"FlowLow", "Float 32-bit (signed)", 3, 42, 2, "1", {0x0000, 0x3F80}},
        {"Total", "Double", 3, 50, 4, "-0.1", {0xBFB9, 0x9999, 0x9999, 0x999A}},
        {"Meter", "Modulo-10000 Points", 3, 60, 2, "51234", {1234, 5}},
        {"Label", "ASCII Strings", 3, 70, 3, "Hi!", {0x4869, 0x2100, 0x0000}},
    };
    for (const auto& w : writes)
        folder->addItem(path, QString::fromUtf8(w.name), w.fc, w.address, w.length, QString::fromUtf8(w.type));
    // A function code 4 item: an input register, which the write below is refused for.
    const int inputItem = folder->addItem(path, QStringLiteral("Input"), 4, 80, 1, QStringLiteral("Integer 16-bit (signed)"));
    attached();

    test::DeviceClient direct(device.port());
    // The coil starts off, so finding it on after the write proves the write.
    EXPECT_FALSE(direct.coil(7));
    for (const auto& w : writes) {
        const auto result = test::writeAndWait(*link, QString::fromUtf8(w.name), QString::fromUtf8(w.value));
        EXPECT_TRUE(result.ok()) << w.name << ": " << result.error.toStdString();
        // An empty words list marks a coil.
        if (w.words.empty()) EXPECT_TRUE(direct.coil(w.address)) << w.name;
        else EXPECT_EQ(direct.holding(w.address, int(w.words.size())), w.words) << w.name;
    }
    // The mailbox keeps the written text; a read right after shows the new value.
    EXPECT_EQ(folder->itemContent(1), QStringLiteral("1"));
    // T16 wrote -5 to register 20, read back unsigned as 65531.
    EXPECT_EQ(link->read(link->DeviceMessages.MyFC3, path, 20).value, 65531u);
    EXPECT_EQ(test::writeAndWait(*link, QStringLiteral("t16"), QStringLiteral("7")).outcome, DeviceLink::WriteOutcome::Written);
    EXPECT_EQ(direct.holding(20, 1), std::vector<quint16>{7}); // the name is found in any case

    // Refused: not a number (the device keeps its value), a read-only table,
    // no items row at all.
    auto refused = test::writeAndWait(*link, QStringLiteral("T16"), QStringLiteral("abc"));
    EXPECT_EQ(refused.outcome, DeviceLink::WriteOutcome::Failed);
    // The refused text left register 20 at the 7 written before.
    EXPECT_EQ(direct.holding(20, 1), std::vector<quint16>{7});
    // Input's mailbox Content is still empty before its write is tried.
    EXPECT_EQ(folder->itemContent(inputItem), QString());
    EXPECT_EQ(test::writeAndWait(*link, QStringLiteral("Input"), QStringLiteral("1")).outcome, DeviceLink::WriteOutcome::Failed);
    EXPECT_EQ(test::writeAndWait(*link, QStringLiteral("Nobody"), QStringLiteral("1")).outcome, DeviceLink::WriteOutcome::NoItem);
    // A name with quotes is looked up as plain text and matches no items row.
    EXPECT_EQ(test::writeAndWait(*link, QStringLiteral("x' OR '1'='1"), QStringLiteral("1")).outcome, DeviceLink::WriteOutcome::NoItem);

    // A path with the bytes of each word swapped, on the same device.
    const int swapped = addPath(device.port(), {{QStringLiteral("Endian"), 1}});
    // The same register layout is reached through a second path whose topics row sets Endian to 1.
    folder->addItem(swapped, QStringLiteral("Swapped"), 3, 150, 1, QStringLiteral("Integer 16-bit (unsigned)"));
    ASSERT_TRUE(test::writeAndWait(*link, QStringLiteral("Swapped"), QStringLiteral("4660")).ok()); // 0x1234
    // 4660 is 0x1234; the path swaps the bytes of each word, so the device holds 0x3412.
    EXPECT_EQ(direct.holding(150, 1), std::vector<quint16>{0x3412});
    // Reading through the swapped path swaps back and gives 4660 again.
    EXPECT_EQ(link->read(link->DeviceMessages.MyFC3, swapped, 150).value, 4660u);
}

TEST_F(KorvaneLink, EnronFormsAgainstAnEnronDevice)
{
    ModbusPeer device(ModbusPeer::Kind::Enron);
    makeFolder();
    // Any column besides the forced ones passes through addPath, here the device type.
    const int path = addPath(device.port(), {{QStringLiteral("SlaveDeviceType"), QStringLiteral("Enron Modbus")}});
    // Enron r32 registers hold 32 bits each: -2 is 0xFFFFFFFE in one register, and 51234 becomes
    // 1234 in the high half and 5 in the low half of one register.
    const struct {
        const char* name;
        const char* type;
        int fc;
        int address;
        const char* value;
        const char* table;
        std::vector<std::pair<int, qint64>> expected;
    } writes[] = {
        {"Valve", "Boolean", 1, 7, "1", "coils", {{7, 1}}},
        {"Small", "Integer 16-bit (signed)", 3, 41, "-5", "r16", {{41, 65531}}},
        {"Long", "Integer 32-bit (signed)", 3, 5100, "-2", "r32", {{5100, 0xFFFFFFFE}}},
        {"Flow", "Float", 3, 5101, "1", "r32", {{5101, 0x3F800000}}},
        {"FlowLow", "Float 32-bit (signed)", 3, 5102, "1", "r32", {{5102, 0x00003F80}}},
        {"Total", "Double", 3, 5103, "1", "r32", {{5103, 0}, {5104, 0x00003FF0}}},
        {"Meter", "Modulo-10000 Points", 3, 5106, "51234", "r32", {{5106, (1234 << 16) | 5}}},
    };
    for (const auto& w : writes)
        folder->addItem(path, QString::fromUtf8(w.name), w.fc, w.address, 1, QString::fromUtf8(w.type));
    attached();

    const auto& m = link->DeviceMessages;
    EXPECT_EQ(link->read(m.MyEnCoil, path, 2).value, 1u);
    EXPECT_EQ(link->read(m.MyEnCoil, path, 3).value, 0u);
    EXPECT_EQ(link->read(m.MyEn16, path, 40).value, 40u);
    const auto long32 = link->read(m.MyEn32, path, 5001); // one register answered with four bytes
    ASSERT_TRUE(long32.ok()) << long32.reason.toStdString();
    // Address 5001 reads 5001 in the high 16 bits and 7 in the low: 0x10000 * 5001 + 7.
    EXPECT_EQ(long32.value, 0x10000u * 5001 + 7);
    QVector<int> addresses;
    for (int a = 5000; a < 5010; ++a) addresses << a;
    const auto batch = link->readBatch(m.MyEn32, path, addresses);
    ASSERT_TRUE(batch.ok());
    // The same layout holds across the batch of ten registers 5000 to 5009.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(batch.values[i], std::optional<quint32>(0x10000u * (5000 + i) + 7));

    for (const auto& w : writes) {
        const auto result = test::writeAndWait(*link, QString::fromUtf8(w.name), QString::fromUtf8(w.value));
        EXPECT_TRUE(result.ok()) << w.name << ": " << result.error.toStdString();
        const QJsonObject table = device.enronState().value(QLatin1String(w.table)).toObject();
        for (const auto& [address, value] : w.expected)
            EXPECT_EQ(table.value(QString::number(address)).toDouble(-1), double(value)) << w.name << " " << address;
    }
    // The 32-bit write to 5100 reads back unchanged through the program.
    EXPECT_EQ(link->read(m.MyEn32, path, 5100).value, 0xFFFFFFFEu);
}

TEST_F(KorvaneLink, StoppedDeviceIsAFailureUntilItIsBack)
{
    ModbusPeer device(ModbusPeer::Kind::Pymodbus);
    makeFolder();
    // Short time-outs and no retries so an offline path is reported within the 5 s wait below.
    const int path = addPath(device.port(), {{QStringLiteral("UpdateInterval"), 100}, {QStringLiteral("ReplyTimeOut"), 300},
                                             {QStringLiteral("Retries"), 0}, {QStringLiteral("ConnectionTimeOut"), 500}});
    folder->addItem(path, QStringLiteral("Level"), 3, 10, 1, QStringLiteral("Integer 16-bit (unsigned)"));
    attached();
    const int fc3 = link->DeviceMessages.MyFC3;
    ASSERT_TRUE(readsAs(fc3, path, 10, 2010));

    // Only the device stops; the talvo server keeps running.
    device.stop();
    MessageResult failed;
    // Reads go on until the first failure, the moment the server has seen the device gone.
    ASSERT_TRUE(test::waitUntil([&] {
        failed = link->read(fc3, path, 10);
        return !failed.ok();
    }, 5000));
    // No value is made up: the caller sees a failure and keeps its old value.
    EXPECT_EQ(failed.status, MessageStatus::Refused);
    EXPECT_EQ(failed.value, 0u);
    EXPECT_TRUE(failed.reason.startsWith(QLatin1String("path offline"))) << failed.reason.toStdString();
    // Every further read fails while the device is down.
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(link->read(fc3, path, 10).ok());
    EXPECT_EQ(linkErrors.size(), 1) << linkErrors.join('\n').toStdString(); // once, not on every tick
    EXPECT_NE(link->DeviceServerWindow, 0u); // the server itself is fine
    // A write to the offline path fails as well.
    EXPECT_EQ(test::writeAndWait(*link, QStringLiteral("Level"), QStringLiteral("5")).outcome, DeviceLink::WriteOutcome::Failed);

    // The peer comes back on the same port; 10 s leaves time for the server to connect again.
    device.start(); // same port
    EXPECT_TRUE(readsAs(fc3, path, 10, 2010, 10000));
    ASSERT_TRUE(test::writeAndWait(*link, QStringLiteral("Level"), QStringLiteral("5")).ok());
    // The write to holding register 10 reads back as 5.
    EXPECT_TRUE(readsAs(fc3, path, 10, 5));
}

TEST_F(KorvaneLink, KilledServerIsFoundAndAttachedAgain)
{
    ModbusPeer device(ModbusPeer::Kind::Pymodbus);
    makeFolder();
    const int path = addPath(device.port());
    attached();
    const int fc4 = link->DeviceMessages.MyFC4;
    // Input register 1 reads 1001 while the first server is up.
    ASSERT_TRUE(readsAs(fc4, path, 1, 1001));
    // The process id is kept to kill this server and to tell the next one apart from it.
    const qint64 pid = link->serverProcessId();
    ASSERT_GT(pid, 0);

    clock.advanceMs(60000); // it ran a while: a restart follows at once
    ::kill(pid_t(pid), SIGKILL);
    // The link reports pid 0 once it has seen the server end.
    ASSERT_TRUE(test::waitUntil([&] { return link->serverProcessId() == 0; }, 5000));
    const auto r = link->read(fc4, path, 1);
    EXPECT_FALSE(r.ok());
    // The first read after the loss is NoAnswer; once detached, the next read is NoWindow.
    EXPECT_EQ(r.status, MessageStatus::NoAnswer);
    EXPECT_EQ(link->DeviceServerWindow, 0u);
    EXPECT_EQ(linesContaining(linkErrors, QStringLiteral("link lost")), 1);
    EXPECT_TRUE(link->TimeTalvo.enabled()); // supervising again
    EXPECT_EQ(link->read(fc4, path, 1).status, MessageStatus::NoWindow); // nothing asked while detached

    ASSERT_TRUE(test::attach(*link)) << linkErrors.join('\n').toStdString();
    // A new server process, not the killed one.
    EXPECT_NE(link->serverProcessId(), pid);
    EXPECT_TRUE(readsAs(fc4, path, 1, 1001));
    // what the operator finds in the file log afterwards, in this order
    QStringList told;
    // Lines are collected in file order, so the comparison below checks the order as well as the
    // presence of each line.
    for (const QString& line : logLines())
        for (const char* what : {"Korvane server link lost", "Korvane server restarted", "Korvane server link found again"})
            if (line.contains(QLatin1String(what))) told << QString::fromLatin1(what);
    EXPECT_EQ(told, (QStringList{"Korvane server link lost", "Korvane server restarted", "Korvane server link found again"}));

    // IsOnClose ends the server; the handle goes with it.
    const qint64 second = link->serverProcessId();
    // IsOnClose also clears DeviceServerWindow at once, while the process ends a little later.
    link->IsOnClose(DeviceLink::ServerTitle);
    EXPECT_EQ(link->DeviceServerWindow, 0u);
    EXPECT_TRUE(test::waitUntil([&] { return link->serverProcessId() == 0; }, 5000)) << second;
    EXPECT_FALSE(link->IsOnTop(DeviceLink::ServerTitle));
}

// The editor's entry closes the server and "Run Quantrove" starts it again:
// planned, so the file log tells no restart, no lost link and no finding.
TEST_F(KorvaneLink, APlannedCloseAndTheNextStartAreNoRestart)
{
    ModbusPeer device(ModbusPeer::Kind::Pymodbus);
    makeFolder();
    const int path = addPath(device.port());
    attached();
    ASSERT_TRUE(readsAs(link->DeviceMessages.MyFC4, path, 1, 1001));
    // Kept to tell the server started next apart from this one.
    const qint64 first = link->serverProcessId();

    clock.advanceMs(60000);
    // Supervision off and the link no longer wanted, then the close, as the editor's entry does
    // it.
    link->TimeTalvo.setEnabled(false);
    link->DeviceLinkWanted = false;
    link->IsOnClose(DeviceLink::ServerTitle);
    ASSERT_TRUE(test::waitUntil([&] { return link->serverProcessId() == 0; }, 5000)) << first;
    link->probe(1); // "Run Quantrove"
    ASSERT_TRUE(test::attach(*link)) << linkErrors.join('\n').toStdString();
    EXPECT_NE(link->serverProcessId(), first);
    EXPECT_TRUE(readsAs(link->DeviceMessages.MyFC4, path, 1, 1001));
    // No line in the file log names the Korvane server at all.
    for (const QString& line : logLines())
        EXPECT_FALSE(line.contains(QLatin1String("Korvane server"))) << line.toStdString();
}

TEST_F(KorvaneLink, TheServerEndsWithItsProgramAndTakesItsSocketAlong)
{
    makeFolder();
    attached();
    // the window lives among this program folder's only
    const QString socket = RuntimeDir::socketPath(DeviceLink::ServerTitle, folder->path());
    EXPECT_TRUE(QFile::exists(socket));
    EXPECT_FALSE(QFile::exists(RuntimeDir::socketPath(DeviceLink::ServerTitle)));
    const qint64 pid = link->serverProcessId();
    ASSERT_GT(pid, 0);
    link.reset(); // the program's end terminates the server
    // kill with signal 0 only checks whether the process exists; a nonzero return means the server
    // is gone.
    EXPECT_NE(::kill(pid_t(pid), 0), 0);
    EXPECT_FALSE(QFile::exists(socket));
    // The folder's scope directory in the run-time folder is removed with the server.
    EXPECT_FALSE(QFileInfo::exists(RuntimeDir::path() + QLatin1Char('/') + RuntimeDir::programScope(folder->path())));
}

TEST_F(KorvaneLink, ProbeNeedsDeviceVariablesAndTheServerProgram)
{
    makeFolder();
    // A callback that does nothing, since this test never attaches.
    link = std::make_unique<DeviceLink>(folder->path(), [] {});
    // Set by hand so probe(0) is shown to clear it.
    link->DeviceLinkEnabled = true;
    link->probe(0); // no device variables: nothing is started
    EXPECT_FALSE(link->DeviceLinkWanted);
    EXPECT_FALSE(link->DeviceLinkEnabled);
    EXPECT_FALSE(link->TimeTalvo.enabled());
    EXPECT_EQ(link->DeviceMessages.Modbus, 0);

    // Removing the linked talvo makes the server program missing.
    QFile::remove(link->serverProgramPath());
    link->probe(3); // no server program
    EXPECT_FALSE(link->DeviceLinkWanted);
    EXPECT_FALSE(link->TimeTalvo.enabled());
    // Firing the timer while the link is not wanted starts no server.
    link->TimeTalvo.fire();
    EXPECT_EQ(link->serverProcessId(), 0);
}

TEST_F(KorvaneLink, MissingDatabaseEndsTheServerWithAMessage)
{
    makeFolder(/*withDatabase=*/false);
    makeLink();
    EXPECT_TRUE(link->TimeTalvo.enabled());
    // The first look comes after 30 ms; after it, 100 ms.
    EXPECT_EQ(link->TimeTalvo.interval(), 30);
    // The window is looked for off the main thread; none found, talvo is
    // started, which cannot open TALVO.mdb.
    auto step = [&] {
        // The look runs off the main thread; the timer is enabled again when it has finished,
        // which is what step waits for.
        link->TimeTalvo.fire();
        return test::waitUntil([&] { return link->TimeTalvo.enabled(); }, 10000);
    };
    ASSERT_TRUE(step());
    EXPECT_EQ(link->TimeTalvo.interval(), 100); // looks again 100 ms later
    // The server exits on its own after reporting that it cannot open the database.
    ASSERT_TRUE(test::waitUntil([&] { return !linkErrors.isEmpty() && link->serverProcessId() == 0; }, 10000));
    EXPECT_TRUE(linkErrors.first().contains(QStringLiteral("companion database"))) << linkErrors.first().toStdString();
    EXPECT_TRUE(linkErrors.first().contains(QStringLiteral("TALVO.mdb")));
    EXPECT_EQ(link->DeviceServerWindow, 0u);

    // Not started again in a tight loop: only after the back-off.
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(step());
    // Twenty further looks start no new server within the back-off.
    EXPECT_EQ(link->serverProcessId(), 0);
    // On the ManualClock, just past the back-off.
    clock.advanceMs(DeviceLink::RestartBackOffMs + 1);
    ASSERT_TRUE(step());
    EXPECT_NE(link->serverProcessId(), 0);
    // the banner shows each failed start; the file log tells the failure once
    ASSERT_TRUE(test::waitUntil([&] { return linkErrors.size() >= 2 && link->serverProcessId() == 0; }, 10000));
    // The second failed start reports the same text as the first.
    EXPECT_EQ(linkErrors[1], linkErrors[0]);
    int told = 0;
    for (const QString& line : logLines()) {
        // The failure text ends one file log line, written once for both starts.
        told += line.endsWith(linkErrors[0]) ? 1 : 0;
        EXPECT_FALSE(line.contains(QStringLiteral("restarted"))) << line.toStdString();
    }
    EXPECT_EQ(told, 1);

    const auto w = test::writeAndWait(*link, QStringLiteral("Level"), QStringLiteral("1"));
    // With no database, the write fails as a database error naming the file.
    EXPECT_EQ(w.outcome, DeviceLink::WriteOutcome::DatabaseError);
    EXPECT_TRUE(w.error.contains(QStringLiteral("TALVO.mdb"))) << w.error.toStdString();
    // No server is attached, so a read on path 1 fails.
    EXPECT_FALSE(link->read(link->DeviceMessages.MyFC3, 1, 1).ok());
}

TEST_F(KorvaneLink, LockedDatabaseEndsTheServerWithAMessage)
{
    makeFolder();
    // The fixture's own connection is let go so only the holder below touches the file.
    folder->closeDatabase();
    {
        QSqlDatabase lock = ConfigDatabase::open(QStringLiteral("holder"), folder->database());
        QSqlQuery q(lock);
        // In exclusive locking mode, the lock taken by the write below is kept until the
        // transaction ends.
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE")));
        ASSERT_TRUE(q.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        ASSERT_TRUE(q.exec(QStringLiteral("UPDATE items SET Content = ''")));
        makeLink();
        link->TimeTalvo.fire();
        ASSERT_TRUE(test::waitUntil([&] { return !linkErrors.isEmpty() && link->serverProcessId() == 0; }, 15000));
        EXPECT_TRUE(linkErrors.first().contains(QStringLiteral("locked"))) << linkErrors.first().toStdString();
        EXPECT_EQ(link->DeviceServerWindow, 0u);
        EXPECT_EQ(test::writeAndWait(*link, QStringLiteral("Level"), QStringLiteral("1")).outcome, DeviceLink::WriteOutcome::DatabaseError);
        // The rollback ends the transaction while the query and connection objects still exist.
        q.exec(QStringLiteral("ROLLBACK"));
    }
    // Closed after the block, once no QSqlDatabase copy of holder is left.
    ConfigDatabase::close(QStringLiteral("holder"));
}

TEST_F(KorvaneLink, BadPathsAndAddressesAreRefusedOnce)
{
    ModbusPeer device(ModbusPeer::Kind::Pymodbus);
    makeFolder();
    // The address is malformed and the topics row gets no port, so the path is refused.
    const int bad = folder->addTopic({{QStringLiteral("IPAddress"), QStringLiteral("999.1.1.1")}});
    const int good = addPath(device.port());
    attached();
    const int fc3 = link->DeviceMessages.MyFC3;

    for (int i = 0; i < 5; ++i) {
        const auto r = link->read(fc3, bad, 1);
        EXPECT_EQ(r.status, MessageStatus::Refused);
        EXPECT_TRUE(r.reason.contains(QStringLiteral("malformed"))) << r.reason.toStdString();
    }
    // Five refused reads report the malformed path once.
    EXPECT_EQ(linkErrors.size(), 1);
    // No topics row has id 99.
    EXPECT_EQ(link->read(fc3, 99, 1).status, MessageStatus::Refused); // no such path

    // Exception 02 for an address the device does not have; its neighbours
    // in one batch still read.
    const auto unmapped = link->read(fc3, good, 5000);
    // The device answers Modbus exception 2 for an address it lacks.
    EXPECT_EQ(unmapped.status, MessageStatus::Refused);
    EXPECT_TRUE(unmapped.reason.contains(QStringLiteral("exception 2"))) << unmapped.reason.toStdString();
    // Address 5000 has no value in the batch; 5, 6 and 7 around it still read.
    const auto batch = link->readBatch(fc3, good, {5, 6, 5000, 7});
    ASSERT_TRUE(batch.ok());
    EXPECT_EQ(batch.values[0], std::optional<quint32>(2005));
    EXPECT_EQ(batch.values[1], std::optional<quint32>(2006));
    EXPECT_FALSE(batch.values[2].has_value());
    EXPECT_EQ(batch.values[3], std::optional<quint32>(2007));
    // The last mapped address still reads 2000 plus the address.
    EXPECT_EQ(link->read(fc3, good, 299).value, 2299u);
    // 70000 does not fit a 16-bit Modbus address and is refused.
    EXPECT_EQ(link->read(fc3, good, 70000).status, MessageStatus::Refused);
    // Address 5000 failed in the single read and in the batch but is reported once.
    EXPECT_EQ(linesContaining(linkErrors, QStringLiteral("5000")), 1);
    EXPECT_NE(link->DeviceServerWindow, 0u);
}

TEST_F(KorvaneLink, SilentDeviceAnswersWithinTheBound)
{
    // This peer never answers any request.
    ModbusPeer device(ModbusPeer::Kind::Enron, {.silent = true});
    makeFolder();
    // Reply time-out 200 ms with one retry and a 500 ms connection time-out.
    const int path = addPath(device.port(), {{QStringLiteral("ReplyTimeOut"), 200}, {QStringLiteral("Retries"), 1},
                                             {QStringLiteral("ConnectionTimeOut"), 500}});
    folder->addItem(path, QStringLiteral("Level"), 3, 10, 1, QStringLiteral("Integer 16-bit (unsigned)"));
    attached();
    const int fc3 = link->DeviceMessages.MyFC3;

    QElapsedTimer t;
    for (int i = 0; i < 10; ++i) {
        t.start();
        const auto r = link->read(fc3, path, 10);
        EXPECT_FALSE(r.ok());
        // Each failure arrives within ReadBoundMs, and from the server, not as NoAnswer.
        EXPECT_LT(t.elapsed(), DeviceLink::ReadBoundMs) << r.reason.toStdString();
        EXPECT_NE(r.status, MessageStatus::NoAnswer) << "the server answers even when the device does not";
    }
    t.start();
    const auto w = test::writeAndWait(*link, QStringLiteral("Level"), QStringLiteral("3"));
    EXPECT_EQ(w.outcome, DeviceLink::WriteOutcome::Failed);
    // The write also ends within its own bound, and the server stays attached.
    EXPECT_LT(t.elapsed(), DeviceLink::WriteBoundMs);
    EXPECT_NE(link->DeviceServerWindow, 0u);
}

TEST_F(KorvaneLink, LateAnswerIsNeverTakenForAnotherRequest)
{
    // The first answer comes after the reply time-out; the retry gets a
    // fresh one. The late answer must not become the value of the next read.
    ModbusPeer device(ModbusPeer::Kind::Enron, {.delayMs = 300, .slowCount = 1});
    makeFolder();
    // A 200 ms reply time-out against the peer's 300 ms delay, with one retry, makes the first
    // request time out and the retry answer.
    const int path = addPath(device.port(), {{QStringLiteral("SlaveDeviceType"), QStringLiteral("Enron Modbus")},
                                             {QStringLiteral("ReplyTimeOut"), 200}, {QStringLiteral("Retries"), 1}});
    attached();
    const int en32 = link->DeviceMessages.MyEn32;
    // The first read is the slow one; its value is waited for.
    EXPECT_TRUE(readsAs(en32, path, 5001, 0x10000u * 5001 + 7));
    for (int i = 0; i < 20; ++i) {
        // Addresses cycle 5002, 5003, 5004; a read may fail, but any value it returns must be its
        // own address's, 0x10000 * a + 7.
        const int a = 5002 + i % 3;
        const auto r = link->read(en32, path, a);
        if (r.ok()) EXPECT_EQ(r.value, 0x10000u * a + 7) << a;
    }
    // Reads still settle on correct values after the loop.
    EXPECT_TRUE(readsAs(en32, path, 5004, 0x10000u * 5004 + 7));
}

TEST_F(KorvaneLink, RtuPathOverASerialPort)
{
    // The pair has two ends: the peer listens on b and the path uses a.
    test::SocatPair pair;
    ModbusPeer device(ModbusPeer::Kind::Pymodbus, {.serialDevice = QFileInfo(pair.b()).canonicalFilePath()});
    makeFolder();
    const QString port = QFileInfo(pair.a()).canonicalFilePath();
    // canonicalFilePath resolves links, so the path given to the topics row is the real device
    // node under /dev.
    ASSERT_TRUE(port.startsWith(QLatin1String("/dev/"))) << port.toStdString();
    const int path = folder->addTopic({{QStringLiteral("IPAddress"), QStringLiteral("rtu:%1:9600:8N1").arg(port)},
                                       {QStringLiteral("UpdateInterval"), 200}});
    folder->addItem(path, QStringLiteral("Level"), 3, 20, 1, QStringLiteral("Integer 16-bit (signed)"));
    attached();
    // The RTU peer has the same register layout as over TCP: holding 10 reads 2010.
    EXPECT_TRUE(readsAs(link->DeviceMessages.MyFC3, path, 10, 2010));
    EXPECT_EQ(link->read(link->DeviceMessages.MyFC4, path, 3).value, 1003u);
    const auto w = test::writeAndWait(*link, QStringLiteral("Level"), QStringLiteral("-5"));
    ASSERT_TRUE(w.ok()) << w.error.toStdString();
    // -5 written as a signed 16-bit value reads back unsigned as 65531.
    EXPECT_TRUE(readsAs(link->DeviceMessages.MyFC3, path, 20, 65531));
}
