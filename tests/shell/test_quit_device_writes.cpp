// The program's end while a device write is under way and a newer one waits
// behind it: the waiting write is not sent, not even into the companion
// database's mailbox the server reads, and the file log says how many
// writes were not sent, before the quit's own line. Every way of ending: the
// quit command, the window system's close and the stop when memory runs out.
#include "shell/ShellFixture.h"

#include "KorvaneTestKit.h"
#include "peers/Ports.h"
#include "platform/ExceptionGuard.h"
#include "shell/ShellStop.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <new>

namespace qr::test {
namespace {

class QuitDeviceWritesTest : public ShellFixture {};

constexpr int Register = 41;

// mosquitto_pub as the built-in broker's writer; its exit code (the broker
// answers on this thread: the wait runs its events).
int publish(quint16 port, const QString& value)
{
    QProcess pub;
    pub.start(QStringLiteral("mosquitto_pub"), {"-h", "127.0.0.1", "-p", QString::number(port), "-u", "writer", "-P", "secret",
                                                "-t", "Setpoint", "-m", value});
    if (!waitUntil([&] { return pub.state() == QProcess::NotRunning; }, 15000)) {
        pub.kill();
        pub.waitForFinished();
        return -1;
    }
    return pub.exitCode();
}

// The file log of the program folder.
QString folderLog(const QString& folder)
{
    QString text;
    const QDir dir(folder + QStringLiteral("/LOG"));
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly)) text += QString::fromUtf8(f.readAll());
    }
    return text;
}

TEST_F(QuitDeviceWritesTest, AWriteWaitingAtTheEndIsNotSentAndTheLogSaysSo)
{
    enum class End { Quit, WindowSystem, OutOfMemory };
    for (const End end : {End::Quit, End::WindowSystem, End::OutOfMemory}) {
        SCOPED_TRACE(int(end));
        ProgramFolder folder; // talvo, TALVO.mdb and a run-time folder of its own
        // the first write is answered late: the next one waits behind it
        ModbusPeer device(ModbusPeer::Kind::Enron, {.delayMs = 3000, .slowCount = 1, .slowWrites = true});
        const int topic = folder.addTopic({{"TopicName", "slow"}, {"IPAddress", "127.0.0.1"}, {"PortNumber", device.port()},
                                           {"UpdateInterval", 1000}, {"ReplyTimeOut", 10000}, {"Retries", 0},
                                           {"ConnectionTimeOut", 5000}});
        const int item = folder.addItem(topic, QStringLiteral("Setpoint"), 3, Register, 1, QStringLiteral("Integer 16-bit (unsigned)"));
        folder.closeDatabase();
        const quint16 brokerPort = freeTcpPort();
        sqlIn(folder.path(), QStringLiteral(R"(
    INSERT INTO TagPanel (PanelID, PanelName, LandingPanel) VALUES (1, 'Main', 1);
    INSERT INTO TagVariable (Notes, DataType, DataDisplay, Scaling, TopicID, FunctionCode, AddressRegister, DefaultData, ReadOnly)
      VALUES ('Setpoint', 'Standard Modbus', 'Integer 16-bit (unsigned)', '*%1@3#%2', %1, 3, %2, '0', 0);
    INSERT INTO TagInit (EnableMQTTBroker, MQTTBrokerPort, MQTTBrokerAddress) VALUES (1, %3, '127.0.0.1');
    INSERT INTO TagUser (UserName, UserPassword, CanWrite) VALUES ('writer', 'secret', 1);
    )").arg(topic).arg(Register).arg(brokerPort));
        ASSERT_FALSE(HasFatalFailure());

        Shell& s = makeShell(folder.path());
        Startup(s).run();
        ASSERT_EQ(endedWith, -1) << s.lastErrorText.toStdString();
        DeviceWriteQueue& writes = s.deviceLink->writeQueue();
        ASSERT_TRUE(waitUntil([&] { return s.deviceLink->DeviceServerWindow != 0; }, 20000)) << "the server is attached";

        ASSERT_EQ(publish(brokerPort, QStringLiteral("111")), 0);
        // under way once its value is in the mailbox; the device answers it late
        ASSERT_TRUE(waitUntil([&] { return folder.itemContent(item) == QLatin1String("111"); }, 15000));
        ASSERT_EQ(publish(brokerPort, QStringLiteral("222")), 0);
        ASSERT_TRUE(waitUntil([&] { return writes.busyCount() == 2; }, 15000)) << writes.busyCount();

        switch (end) {
        case End::Quit:
            dialogs->answers = {Answer::Ok};
            s.main->quitCommand();
            break;
        case End::WindowSystem: s.main->closeWithoutQuestions(); break;
        case End::OutOfMemory: guarded([] { throw std::bad_alloc(); }); break;
        }
        // what reaches the device and the mailbox after the end: the late answer
        // to the first write has come by the time the device took it
        const auto taken = [&] {
            return device.enronState().value(QLatin1String("r16log")).toObject().value(QString::number(Register)).toArray();
        };
        EXPECT_TRUE(waitUntil([&] { return !taken().isEmpty(); }, 15000));
        waitUntil([] { return false; }, 1000);
        EXPECT_EQ(QJsonDocument(taken()).toJson(QJsonDocument::Compact).toStdString(), "[111]");
        EXPECT_EQ(folder.itemContent(item), QStringLiteral("111")) << "the waiting value never went into the mailbox";
        const QString log = folderLog(folder.path());
        const qsizetype notSent = log.indexOf(QStringLiteral("; 1 device writes were not sent: the program ended\n"));
        EXPECT_GE(notSent, 0) << log.toStdString();
        EXPECT_LT(notSent, log.indexOf(QStringLiteral("; Quit TALVO Quantrove\n"))) << log.toStdString();
        shell.reset();
        ConfigDatabase::close(DashboardConnection);
        FileLog::close();
    }
}

} // namespace
} // namespace qr::test
