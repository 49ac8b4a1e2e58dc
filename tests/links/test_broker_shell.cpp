// The program on the demo configuration with its built-in broker on a free
// port: mosquitto_sub with the demo login sees the demo values change, and
// mosquitto_pub with write rights changes a value on screen.
#include "BrokerTestKit.h"
#include "shell/ShellFixture.h"
#include "shell/ShellStop.h"
#include "editor/EditorSidePanel.h"
#include "shell/EditPanel.h"
#include "shell/ActionWiring.h"
#include "platform/ConfigWriteQueue.h"
#include "peers/HeldFile.h"

#include <optional>

#include <QLineEdit>

namespace qr::test {
namespace {

class BrokerShellTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        const QString path = dir.filePath("Quantrove.mdb");
        ASSERT_TRUE(QFile::remove(path));
        QString error;
        ASSERT_TRUE(schema::createDatabase(path, schema::Kind::Config, true, &error)) << error.toStdString();
        port = freeTcpPort();
        // the demo rows without the simulated device, the broker on a port of the test's own
        sql(QStringLiteral("DELETE FROM TagItem WHERE DataType <> 'Program Variables';\n"
                           "DELETE FROM TagVariable WHERE DataType <> 'Program Variables';\n"
                           "UPDATE TagInit SET MQTTBrokerPort = %1;\n").arg(port));
    }
    // The start with another program taking the file (hold) just before the
    // broker's step, the start's last: the broker is the first to meet it.
    void startWhileTaken(std::optional<HeldFile>& other, Hold hold)
    {
        if (!shell) makeShell();
        Startup startup(*shell);
        const StartupStep& broker = startup.steps().back();
        ASSERT_EQ(broker.name, QStringLiteral("BuiltInBroker"));
        ASSERT_EQ(startup.run({int(startup.steps().size()) - 1}), int(startup.steps().size()) - 1)
            << shell->lastErrorText.toStdString();
        // the rows the start hands to the events' queue are stored before the other program comes
        if (ConfigWriteQueue* rows = sharedEventParts(*shell->main).rowWrites) ASSERT_TRUE(rows->waitWritten(20000));
        other.emplace(dir.filePath("Quantrove.mdb"), hold);
        ASSERT_TRUE(other->held());
        broker.run();
    }
    quint16 port = 0;
};

TEST_F(BrokerShellTest, DemoLoginSeesValuesAndWritesOne)
{
    start();
    ASSERT_EQ(endedWith, -1) << shell->lastErrorText.toStdString();
    Shell& s = *shell;
    ASSERT_TRUE(s.MQB->listening());
    EXPECT_EQ(s.MQB->serverPort(), port);
    EXPECT_EQ(s.MQB->serverAddress(), QHostAddress(QHostAddress::LocalHost)); // the demo's broker serves this machine only
    VariableRegistry& r = s.main->registry;
    MarkedTimer* random = s.data->timer(QStringLiteral("PollData3"));
    ASSERT_TRUE(random);

    const QStringList login = {QStringLiteral("-u"), QStringLiteral("demo"), QStringLiteral("-P"), QStringLiteral("demo")};
    StandardSub sub(port, login + QStringList{QStringLiteral("-t"), QStringLiteral("#")});
    QStringList seen;
    ASSERT_TRUE(waitUntil([&] {
        random->fire();
        seen = sub.lines().filter(QStringLiteral("DemoRandom "));
        return seen.size() >= 3;
    }, 10000)) << sub.lines().join('\n').toStdString();
    EXPECT_TRUE(sub.lines().contains(QStringLiteral("DemoSetpoint 0"))) << sub.lines().join('\n').toStdString();

    const ClientRun pub = runClient(QStringLiteral("mosquitto_pub"), QStringList{QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                                                                                QString::number(port)} +
                                                                     login + QStringList{QStringLiteral("-t"), QStringLiteral("DemoSetpoint"), QStringLiteral("-m"), QStringLiteral("42")});
    EXPECT_EQ(pub.exitCode, 0) << pub.output.toStdString();
    EXPECT_EQ(r.IsiData(r.indexOf(QStringLiteral("DemoSetpoint"))), QStringLiteral("42"));
    s.data->TimerShowVal->fire();
    auto* box = s.main->components.findAs<QLineEdit>(QStringLiteral("ItemTagData90"));
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->text().startsWith(QLatin1String("42"))) << box->text().toStdString();
    EXPECT_TRUE(waitUntil([&] { return sub.lines().contains(QStringLiteral("DemoSetpoint 42")); }, 5000));

    stopForQuit(s);
    EXPECT_FALSE(s.MQB->listening());
}

// The broker reads its users when it starts: users saved in the editor log
// in, and removed ones no longer, once "Run Quantrove" has started it again.
TEST_F(BrokerShellTest, RunQuantroveReadsTheUsersAgain)
{
    start();
    ASSERT_EQ(endedWith, -1) << shell->lastErrorText.toStdString();
    const auto publish = [&](const QString& user, const QString& password) {
        return runClient(QStringLiteral("mosquitto_pub"),
                         {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port), QStringLiteral("-u"), user,
                          QStringLiteral("-P"), password, QStringLiteral("-t"), QStringLiteral("DemoSetpoint"), QStringLiteral("-m"), QStringLiteral("7")});
    };
    ASSERT_EQ(publish(QStringLiteral("demo"), QStringLiteral("demo")).exitCode, 0);
    ASSERT_NE(publish(QStringLiteral("fitter"), QStringLiteral("wrench")).exitCode, 0);

    shell->services.EditPanel();
    auto* panel = shell->main->findChild<EditorSidePanel*>(QStringLiteral("Panel1"));
    ASSERT_TRUE(panel);
    EXPECT_FALSE(shell->MQB->listening());
    sql(QStringLiteral("INSERT INTO TagUser (UserName, UserPassword, CanWrite) VALUES ('fitter', 'wrench', 1);\n"
                       "DELETE FROM TagUser WHERE UserName = 'demo';\n"));
    panel->Button1->click(); // "Run Quantrove"
    ASSERT_TRUE(shell->MQB->listening());
    const ClientRun fitter = publish(QStringLiteral("fitter"), QStringLiteral("wrench"));
    EXPECT_EQ(fitter.exitCode, 0) << fitter.output.toStdString();
    EXPECT_NE(publish(QStringLiteral("demo"), QStringLiteral("demo")).exitCode, 0);
    stopForQuit(*shell);
}

// The listen address is a setting: every interface while it is empty.
TEST_F(BrokerShellTest, ListenAddressComesFromTheSettings)
{
    sql(QStringLiteral("UPDATE TagInit SET MQTTBrokerAddress = ' 127.0.0.1 ';"));
    start();
    ASSERT_TRUE(shell->MQB->listening());
    EXPECT_EQ(shell->MQB->serverAddress(), QHostAddress(QHostAddress::LocalHost));
    stopForQuit(*shell);
    shell.reset();

    sql(QStringLiteral("UPDATE TagInit SET MQTTBrokerAddress = 'no such address';"));
    start();
    EXPECT_FALSE(shell->MQB->listening());
    EXPECT_TRUE(logText().contains(QStringLiteral("MQTT Broker Cannot used port %1").arg(port)));
    stopForQuit(*shell);
}

// A broker that cannot start says why in its line of the file log: the
// listen address is not one of this machine's (a TEST-NET address), or the
// configuration has no user table.
TEST_F(BrokerShellTest, AStartThatFailsLogsItsCause)
{
    const struct {
        const char* change;
        const char* cause;
    } cases[] = {
        {"UPDATE TagInit SET MQTTBrokerAddress = '192.0.2.7';", "the address 192.0.2.7 is not an address of this machine"},
        {"DROP TABLE IF EXISTS TagUser;", "the user table TagUser is missing from the configuration"},
    };
    // Another program reading the file keeps no read of the broker's out:
    // the start's failure is the same whoever has the file at the moment.
    for (const auto& c : cases) {
        for (const bool othersRead : {false, true}) {
            SCOPED_TRACE(c.change);
            SCOPED_TRACE(othersRead ? "another program reads the file" : "the file is free");
            sql(QString::fromUtf8(c.change));
            const qsizetype before = logText().size();
            std::optional<HeldFile> other;
            if (othersRead) startWhileTaken(other, Hold::Read);
            else start();
            ASSERT_EQ(endedWith, -1) << shell->lastErrorText.toStdString();
            EXPECT_FALSE(shell->MQB->listening());
            const QString line = QStringLiteral("MQTT Broker Cannot used port %1: %2").arg(port).arg(QString::fromUtf8(c.cause));
            const QString log = logText().mid(before);
            EXPECT_TRUE(log.contains(line)) << log.toStdString();
            EXPECT_FALSE(log.contains(QStringLiteral("MQTT Broker waits"))) << log.toStdString();
            other.reset();
            stopForQuit(*shell);
            shell.reset();
        }
        sql(QStringLiteral("UPDATE TagInit SET MQTTBrokerAddress = '127.0.0.1';"));
    }
}

// The file is locked only for a moment as the broker reads its users (a
// brief write, the program's own say): the broker tries again shortly and
// serves, with no line of a file held by another program.
TEST_F(BrokerShellTest, ALockOfAMomentAtItsStartIsNoOutage)
{
    Shell& s = makeShell();
    std::optional<HeldFile> other;
    startWhileTaken(other, Hold::Exclusive);
    ASSERT_EQ(endedWith, -1) << s.lastErrorText.toStdString();
    other->release();
    QElapsedTimer freed;
    freed.start();
    ASSERT_TRUE(waitUntil([&] { return s.MQB->listening(); }, 15000)) << logText().toStdString();
    std::printf("the broker serves %lld ms after the lock went\n", freed.elapsed());
    EXPECT_FALSE(logText().contains(QStringLiteral("MQTT Broker waits"))) << logText().toStdString();
    EXPECT_FALSE(logText().contains(QStringLiteral("MQTT Broker Cannot used port"))) << logText().toStdString();
    stopForQuit(s);
}

// Another program takes the file just as the broker reads its users and
// variables at the start: the broker waits for the file without a box and
// with one line for the outage, starts once the file is free and serves the
// demo login.
TEST_F(BrokerShellTest, BrokerHeldOutAtItsStartServesOnceTheFileIsFree)
{
    Shell& s = makeShell();
    MainWindow& w = *s.main;
    std::optional<HeldFile> other;
    startWhileTaken(other, Hold::Exclusive);
    ASSERT_EQ(endedWith, -1) << s.lastErrorText.toStdString();
    EXPECT_FALSE(s.MQB->listening());

    const QString waits = QStringLiteral("MQTT Broker waits for the configuration file");
    QElapsedTimer held;
    held.start();
    while (held.elapsed() < 4500) QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(s.MQB->listening());
    EXPECT_EQ(logText().count(waits), 1) << logText().toStdString();
    EXPECT_FALSE(logText().contains(QStringLiteral("MQTT Broker Cannot used port"))) << logText().toStdString();
    EXPECT_TRUE(dialogs->shown.empty()) << dialogs->shown.front().text.toStdString();

    other->release();
    held.restart();
    ASSERT_TRUE(waitUntil([&] { return s.MQB->listening(); }, 15000)) << logText().toStdString();
    std::printf("the broker serves %lld ms after the other program let the file go\n", held.elapsed());
    const ClientRun pub = runClient(QStringLiteral("mosquitto_pub"),
                                    {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port),
                                     QStringLiteral("-u"), QStringLiteral("demo"), QStringLiteral("-P"), QStringLiteral("demo"),
                                     QStringLiteral("-t"), QStringLiteral("DemoSetpoint"), QStringLiteral("-m"), QStringLiteral("11")});
    EXPECT_EQ(pub.exitCode, 0) << pub.output.toStdString();
    EXPECT_EQ(w.registry.IsiData(w.registry.indexOf(QStringLiteral("DemoSetpoint"))), QStringLiteral("11"));
    EXPECT_EQ(logText().count(waits), 1) << logText().toStdString();
    stopForQuit(s);
}

} // namespace
} // namespace qr::test
