// The halt of the editor entry as the peers see it, and "Run Quantrove"
// bringing every link back, also when its first write fails: the MQTT client's clean DISCONNECT at mosquitto,
// the siren's off text on a socat serial pair, the companion server `talvo`
// gone, the built-in broker closed; afterwards values flow again from the
// pymodbus device and the built-in broker accepts clients again.
#include "shell/ShellFixture.h"

#include "KorvaneTestKit.h"
#include "editor/EditorSidePanel.h"
#include "editor/pages/BrokerPage.h"
#include "editor/pages/PanelPage.h"
#include "peers/HeldFile.h"
#include "peers/HttpPeer.h"
#include "peers/MosquittoPeer.h"
#include "peers/Ports.h"
#include "peers/SocatPair.h"
#include "platform/PasswordHash.h"
#include "shell/EditPanel.h"
#include "shell/RunQuantrove.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSerialPort>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace qr::test {
namespace {

class EditorPeersTest : public ShellFixture {};

// mosquitto_sub logging in to the built-in broker: its exit code (0 once
// subscribed), -1 when it did not end.
int standardLogin(quint16 port, const QString& user, const QString& password)
{
    QProcess sub;
    sub.start(QStringLiteral("mosquitto_sub"), {"-h", "127.0.0.1", "-p", QString::number(port), "-u", user, "-P", password,
                                                "-t", "x/#", "-E", "-i", "editor-test"});
    if (!waitUntil([&] { return sub.state() == QProcess::NotRunning; }, 10000)) {
        sub.kill();
        sub.waitForFinished();
        return -1;
    }
    return sub.exitCode();
}

TEST_F(EditorPeersTest, HaltIsSeenByThePeersAndRunQuantroveBringsThemBack)
{
    // Once as it should go, once with the restart's first write refused by
    // the file: either way everything comes back.
    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "the first write fails" : "all goes well");
        ProgramFolder folder; // talvo, TALVO.mdb and a run-time folder of its own
        ModbusPeer device(ModbusPeer::Kind::Pymodbus);
        MosquittoPeer mosquitto;
        SocatPair serial;
        const int topic = folder.addTopic({{"TopicName", "device"}, {"IPAddress", "127.0.0.1"}, {"PortNumber", device.port()},
                                           {"UpdateInterval", 100}, {"ReplyTimeOut", 500}, {"Retries", 0}, {"ConnectionTimeOut", 500}});
        folder.addItem(topic, QStringLiteral("Level"), 3, 10, 1, QStringLiteral("Integer 16-bit (unsigned)"));
        folder.closeDatabase();
        const quint16 brokerPort = freeTcpPort();
        sqlIn(folder.path(), QStringLiteral(R"(
    INSERT INTO TagPanel (PanelID, PanelName, LandingPanel) VALUES (1, 'Main', 1);
    INSERT INTO TagVariable (Notes, DataType, DataDisplay, Scaling, TopicID, FunctionCode, AddressRegister, DefaultData, PublishName)
      VALUES ('Level', 'Standard Modbus', 'Integer 16-bit (unsigned)', '*%1@3#10', %1, 3, 10, '0', 'plant/level');
    INSERT INTO TagVariable (Notes, DataType, DataDisplay, Scaling, DefaultData, RefreshInterval)
      VALUES ('Code', 'Program Variables', 'ASCII Strings', 'COM1:', '', '1000');
    DELETE FROM TagAlarm;
    INSERT INTO TagAlarm (Port, BaudRate, StopBits, DataBits, Parity, FlowControls, SendOn, SendOff)
      VALUES ('%2', '9600', '1', '8', 'NONE', 'NONE', '[ON]', '[OFF]');
    INSERT INTO TagInit (EnableMQTTBroker, MQTTBrokerPort, MQTTBrokerAddress) VALUES (1, %3, '127.0.0.1');
    INSERT INTO Broker (IPAddress, PortNumber, ClientName, KeepAlive, ConnectionTimeOut, AutoReconnect)
      VALUES ('127.0.0.1', %4, '', 60, 30, 1);
    )").arg(topic).arg(serial.a()).arg(brokerPort).arg(mosquitto.port()));
        ASSERT_FALSE(HasFatalFailure());

        Shell& s = makeShell(folder.path());
        Startup(s).run();
        ASSERT_EQ(endedWith, -1) << s.lastErrorText.toStdString();
        VariableRegistry& r = s.main->registry;
        auto level = [&] { return r.IsiData(r.indexOf(QStringLiteral("Level"))); };
        const QString clientId = machineClientId();

        // Running: the device's value, the MQTT session, the serial port, the built-in broker.
        ASSERT_TRUE(waitUntil([&] { return level() == QLatin1String("2010"); }, 20000)) << level().toStdString();
        ASSERT_TRUE(waitUntil([&] { return s.mqttClient->state() == MqttPublisher::State::Connected; }, 10000))
            << mosquitto.log().toStdString();
        ASSERT_TRUE(s.ComPort->isOpen());
        ASSERT_TRUE(tcpPortOpen(brokerPort));
        const qint64 server = s.deviceLink->serverProcessId();
        ASSERT_NE(server, 0);

        QSerialPort siren;
        siren.setPortName(serial.b());
        ASSERT_TRUE(siren.open(QIODevice::ReadOnly));
        QByteArray heard;
        QObject::connect(&siren, &QSerialPort::readyRead, [&] { heard += siren.readAll(); });

        s.services.EditPanel();
        ASSERT_TRUE(s.main->state.DesignMode);
        EXPECT_TRUE(waitUntil([&] { return mosquitto.log().contains(QStringLiteral("Client %1 disconnected").arg(clientId)); }, 10000))
            << "a clean DISCONNECT, not a dropped socket\n" << mosquitto.log().toStdString();
        EXPECT_TRUE(waitUntil([&] { return heard.contains("[OFF]"); }, 5000)) << heard.toStdString();
        EXPECT_FALSE(s.ComPort->isOpen());
        EXPECT_TRUE(waitUntil([&] { return s.deviceLink->serverProcessId() == 0; }, 10000)) << "the companion server ended";
        EXPECT_FALSE(tcpPortOpen(brokerPort));

        // Nothing polls in design mode; the device changes meanwhile.
        DeviceClient(device.port()).setHolding(10, 777);
        waitUntil([] { return false; }, 500);
        EXPECT_EQ(level(), QStringLiteral("2010"));

        // The restart fills an emptied client name with the machine's own id again.
        {
            QSqlQuery q(s.main->DASHBOARD());
            ASSERT_TRUE(q.exec(QStringLiteral("UPDATE Broker SET ClientName = ''")));
        }
        if (failing) {
            QSqlQuery q(s.main->DASHBOARD());
            ASSERT_TRUE(q.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON TagPanel "
                                              "BEGIN SELECT RAISE(ABORT, 'the file is locked'); END")));
        }
        dialogs->shown.clear();
        Button1Click(s);
        ASSERT_FALSE(s.main->state.DesignMode);
        EXPECT_EQ(boxContains(QStringLiteral("the file is locked")), failing);
        EXPECT_TRUE(waitUntil([&] { return level() == QLatin1String("777"); }, 20000)) << level().toStdString();
        EXPECT_TRUE(waitUntil([&] { return s.mqttClient->state() == MqttPublisher::State::Connected; }, 10000));
        EXPECT_EQ(mosquitto.log().count(QStringLiteral("as %1 ").arg(clientId)), 2) << mosquitto.log().toStdString();
        EXPECT_TRUE(s.ComPort->isOpen());
        EXPECT_FALSE(heard.contains("[ON]")) << "reopening the port does not sound the siren";
        EXPECT_TRUE(s.MQB->listening());
        EXPECT_TRUE(tcpPortOpen(brokerPort));
        EXPECT_EQ(endedWith, -1);
        siren.close();
        s.services.CloseDeviceServer();
        waitUntil([&] { return s.deviceLink->serverProcessId() == 0; }, 5000);
        shell.reset();
    }
}

// "Broker Config" on the Panel page opens the broker page with the stored
// switch, port and logins; what "Save Configuration" stores there is what
// the built-in broker runs with after "Run Quantrove".
TEST_F(EditorPeersTest, BrokerConfigLinkShowsTheStoredSettingsAndRunQuantroveUsesTheSavedOnes)
{
    const quint16 first = freeTcpPort();
    const quint16 second = freeTcpPort();
    sql(QStringLiteral("INSERT INTO TagPanel (PanelID, PanelName, LandingPanel) VALUES (1, 'Main', 1);"
                       "INSERT INTO TagInit (ShowDateTime, LockPanel, EditModbus, EnableEvent, ShowNewsTicker, ShowMenu, LastKnownError,"
                       " EnableMQTTBroker, MQTTBrokerPort, MQTTBrokerAddress) VALUES (0, 0, 1, 1, 0, 1, 0, 1, %1, '127.0.0.1');"
                       "INSERT INTO TagUser (UserName, UserPassword, CanWrite) VALUES ('demo', 'demo', 1);")
            .arg(first));
    start();
    ASSERT_EQ(endedWith, -1) << shell->lastErrorText.toStdString();
    ASSERT_TRUE(tcpPortOpen(first));
    shell->services.EditPanel();
    ASSERT_TRUE(shell->main->state.DesignMode);
    EditorSidePanel* side = shell->editor->Panel1;
    ASSERT_TRUE(side);
    auto* panelPage = side->findChild<PanelPage*>();
    auto* page = qobject_cast<BrokerPage*>(side->page(QStringLiteral("PageBroker")));
    ASSERT_TRUE(panelPage && page);
    auto* enabled = page->findChild<QCheckBox*>(QStringLiteral("EnableMQTTBroker"));
    auto* port = page->findChild<QSpinBox*>(QStringLiteral("MQTTBrokerPort"));
    auto* users = page->findChild<QAbstractItemView*>(QStringLiteral("UserGrid"));
    auto* save = page->findChild<QPushButton*>(QStringLiteral("SaveConfiguration"));
    ASSERT_TRUE(enabled && port && users && save);
    const auto shown = [&] { return side->PageControl1->currentWidget()->objectName(); };
    const auto clickLink = [&] {
        side->showFirstPage();
        QTest::mouseClick(panelPage->MQTTImg, Qt::LeftButton);
    };
    const auto storedPort = [&] { return value(QStringLiteral("SELECT MQTTBrokerPort FROM TagInit")).toInt(); };

    // without the local host's name and address the page is not shown
    const auto localHost = page->localHost;
    page->localHost = [](QString&, QString&, QString& error) {
        error = QStringLiteral("no address");
        return false;
    };
    clickLink();
    EXPECT_EQ(shown(), "PagePanel");
    page->localHost = localHost;

    clickLink();
    ASSERT_EQ(shown(), "PageBroker");
    EXPECT_TRUE(enabled->isChecked());
    EXPECT_EQ(port->value(), first);
    EXPECT_FALSE(page->ipAddress()->text().isEmpty());
    EXPECT_FALSE(page->hostName()->text().isEmpty());
    // where the broker listens, as the stored address says
    auto* listen = page->findChild<QLineEdit*>(QStringLiteral("ListenAddress"));
    ASSERT_TRUE(listen);
    EXPECT_EQ(listen->text(), "127.0.0.1");
    for (const auto& [stored, listens] : {std::pair{"''", "Every interface of this machine"}, std::pair{"' ::1 '", "::1"}}) {
        side->showFirstPage();
        sql(QStringLiteral("UPDATE TagInit SET MQTTBrokerAddress = %1;").arg(QLatin1String(stored)));
        clickLink();
        ASSERT_EQ(shown(), "PageBroker");
        EXPECT_EQ(listen->text().toStdString(), listens) << stored;
    }
    side->showFirstPage();
    sql(QStringLiteral("UPDATE TagInit SET MQTTBrokerAddress = '127.0.0.1';"));
    clickLink();
    ASSERT_EQ(shown(), "PageBroker");
    ASSERT_EQ(users->model()->rowCount(), 1);
    EXPECT_EQ(users->model()->index(0, 0).data().toString(), "demo");
    EXPECT_EQ(users->model()->index(0, 1).data().toString(), "********");

    // leaving the page without saving drops the edit
    port->setValue(second);
    enabled->setChecked(false);
    side->showFirstPage();
    EXPECT_EQ(storedPort(), first);
    clickLink();
    EXPECT_EQ(port->value(), first);
    EXPECT_TRUE(enabled->isChecked());

    // a new port and a new login, saved; the password is kept only as a hash
    port->setValue(second);
    BrokerPage& p = *page;
    p.users().append();
    p.users().setValue(QStringLiteral("UserName"), QStringLiteral("plant"));
    p.setPassword(1, QStringLiteral("pa55 word"));
    p.users().setValue(QStringLiteral("CanWrite"), 1);
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(shown(), "PagePanel");
    EXPECT_EQ(storedPort(), second);
    const QString hash = value(QStringLiteral("SELECT UserPassword FROM TagUser WHERE UserName = 'plant'")).toString();
    EXPECT_TRUE(PasswordHash::isHash(hash));
    EXPECT_FALSE(hash.contains(QStringLiteral("pa55")));

    // a global option saved afterwards leaves the broker's settings alone
    auto* option = panelPage->findChild<QCheckBox*>(QStringLiteral("cbShowNewsTicker"));
    auto* saveOptions = panelPage->findChild<QPushButton*>(QStringLiteral("Label77"));
    ASSERT_TRUE(option && saveOptions);
    option->click();
    QTest::mouseClick(saveOptions, Qt::LeftButton);
    EXPECT_EQ(value(QStringLiteral("SELECT ShowNewsTicker FROM TagInit")).toInt(), 1);
    EXPECT_EQ(storedPort(), second);

    QTest::mouseClick(side->Button1, Qt::LeftButton);
    ASSERT_FALSE(shell->main->state.DesignMode);
    EXPECT_TRUE(tcpPortOpen(second));
    EXPECT_FALSE(tcpPortOpen(first));
    EXPECT_EQ(standardLogin(second, QStringLiteral("plant"), QStringLiteral("pa55 word")), 0);
    EXPECT_NE(standardLogin(second, QStringLiteral("plant"), QStringLiteral("pa55")), 0);
    EXPECT_EQ(standardLogin(second, QStringLiteral("demo"), QStringLiteral("demo")), 0);
}

// Another program holds the configuration file's write lock through the
// whole of "Run Quantrove": the MQTT client cannot be made then, and is
// made once the file is free again.
TEST_F(EditorPeersTest, MqttClientComesBackOnceALockedConfigurationIsFree)
{
    MosquittoPeer mosquitto;
    sql(QStringLiteral("INSERT INTO TagPanel (PanelID, PanelName, LandingPanel) VALUES (1, 'Main', 1);"
                       "INSERT INTO Broker (BrokerID, IPAddress, PortNumber, ClientName, KeepAlive, ConnectionTimeOut, AutoReconnect)"
                       " VALUES (1, '127.0.0.1', %1, 'locked-test', 60, 5, 1);"
                       "INSERT INTO Subscriptions (BrokerID, TopicName) VALUES (1, 'plant/#');")
            .arg(mosquitto.port()));
    start();
    ASSERT_EQ(endedWith, -1) << shell->lastErrorText.toStdString();
    Shell& s = *shell;
    const auto connected = [&] { return s.mqttClient->state() == MqttPublisher::State::Connected; };
    ASSERT_TRUE(waitUntil(connected, 10000)) << mosquitto.log().toStdString();
    s.services.EditPanel();
    ASSERT_TRUE(s.main->state.DesignMode);
    ASSERT_TRUE(waitUntil([&] { return !connected(); }, 10000));

    const QString other = QStringLiteral("other-program");
    {
        QSqlDatabase db = ConfigDatabase::open(other, dir.filePath("Quantrove.mdb"));
        QSqlQuery lock(db);
        ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
        dialogs->shown.clear();
        QTest::mouseClick(s.editor->Panel1->Button1, Qt::LeftButton);
        EXPECT_FALSE(s.main->state.DesignMode);
        EXPECT_FALSE(dialogs->shown.empty()) << "the failure is shown";
        waitUntil([] { return false; }, 1000);
        EXPECT_FALSE(connected());
        ASSERT_TRUE(lock.exec(QStringLiteral("ROLLBACK")));
    }
    ConfigDatabase::close(other);
    EXPECT_TRUE(waitUntil([&] { return connected() && mosquitto.log().count(QStringLiteral("as locked-test ")) == 2; }, 20000))
        << mosquitto.log().toStdString();
}

// "Run Quantrove" pressed while another program holds the configuration
// file: the press returns at once instead of waiting for the lock step by
// step, and once the file is free everything the editor's entry halted is
// back without a second press: the panel, the companion server with the
// device's values, the MQTT client and the built-in broker.
TEST_F(EditorPeersTest, RunQuantroveUnderAnotherProgramsLockComesBackWholeOnceTheFileIsFree)
{
    ProgramFolder folder;
    ModbusPeer device(ModbusPeer::Kind::Pymodbus);
    MosquittoPeer mosquitto;
    const int topic = folder.addTopic({{"TopicName", "device"}, {"IPAddress", "127.0.0.1"}, {"PortNumber", device.port()},
                                       {"UpdateInterval", 100}, {"ReplyTimeOut", 500}, {"Retries", 0}, {"ConnectionTimeOut", 500}});
    folder.addItem(topic, QStringLiteral("Level"), 3, 10, 1, QStringLiteral("Integer 16-bit (unsigned)"));
    folder.closeDatabase();
    const QString config = folder.path() + QStringLiteral("/Quantrove.mdb");
    QString error;
    ASSERT_TRUE(schema::createDatabase(config, schema::Kind::Config, false, &error));
    const quint16 brokerPort = freeTcpPort();
    {
        QSqlDatabase db = ConfigDatabase::open(QStringLiteral("peers"), config);
        ASSERT_TRUE(schema::runScript(db, QStringLiteral(R"(
    INSERT INTO TagPanel (PanelID, PanelName, LandingPanel) VALUES (1, 'Main', 1);
    INSERT INTO TagVariable (ID, Notes, DataType, DataDisplay, Scaling, TopicID, FunctionCode, AddressRegister, DefaultData, PublishName)
      VALUES (1, 'Level', 'Standard Modbus', 'Integer 16-bit (unsigned)', '*%1@3#10', %1, 3, 10, '0', 'plant/level');
    INSERT INTO TagItem (PanelID, ID, Notes, DataDisplay, Scaling, ReadOnly, EnableOutput, PosX, PosY, TagWidth, TagHeight)
      VALUES (1, 1, 'Level', 'Integer 16-bit (unsigned)', '*%1@3#10', 1, 1, 10, 20, 120, 22);
    INSERT INTO TagInit (EnableMQTTBroker, MQTTBrokerPort, MQTTBrokerAddress) VALUES (1, %2, '127.0.0.1');
    INSERT INTO Broker (IPAddress, PortNumber, ClientName, KeepAlive, ConnectionTimeOut, AutoReconnect)
      VALUES ('127.0.0.1', %3, 'held-file', 60, 30, 1);
    )").arg(topic).arg(brokerPort).arg(mosquitto.port()), &error))
            << error.toStdString();
    }
    ConfigDatabase::close(QStringLiteral("peers"));

    Shell& s = makeShell(folder.path());
    Startup(s).run();
    ASSERT_EQ(endedWith, -1) << s.lastErrorText.toStdString();
    VariableRegistry& r = s.main->registry;
    const auto level = [&] { return r.IsiData(r.indexOf(QStringLiteral("Level"))); };
    const auto connected = [&] { return s.mqttClient->state() == MqttPublisher::State::Connected; };
    const auto shownLevel = [&] {
        auto* box = qobject_cast<QLineEdit*>(s.main->components.find(QStringLiteral("ItemTagData1")));
        return box ? box->text().trimmed() : QStringLiteral("(no value box)");
    };
    ASSERT_TRUE(waitUntil([&] { return level() == QLatin1String("2010"); }, 20000)) << level().toStdString();
    ASSERT_TRUE(waitUntil(connected, 10000)) << mosquitto.log().toStdString();
    ASSERT_TRUE(tcpPortOpen(brokerPort));

    s.services.EditPanel();
    ASSERT_TRUE(s.main->state.DesignMode);
    ASSERT_TRUE(waitUntil([&] { return s.deviceLink->serverProcessId() == 0 && !connected(); }, 10000));
    DeviceClient(device.port()).setHolding(10, 777);

    HeldFile other(config);
    ASSERT_TRUE(other.held());
    dialogs->shown.clear();
    QElapsedTimer press;
    press.start();
    QTest::mouseClick(s.editor->Panel1->Button1, Qt::LeftButton);
    EXPECT_LT(press.elapsed(), 2000) << "the window waited for the lock";
    EXPECT_FALSE(s.main->state.DesignMode);
    EXPECT_TRUE(boxContains(QStringLiteral("held by another program"))) << "the wait is shown";
    EXPECT_FALSE(boxContains(QStringLiteral("database is locked"))) << "nothing was tried on the held file";

    // While the file stays held the window answers: a 50 ms timer is never
    // late by more than a fraction of a second.
    qint64 longestGap = 0;
    {
        QElapsedTimer gap;
        gap.start();
        QTimer beat;
        QObject::connect(&beat, &QTimer::timeout, [&] { longestGap = std::max(longestGap, gap.restart()); });
        beat.start(50);
        waitUntil([] { return false; }, 3000);
    }
    EXPECT_LT(longestGap, 700);
    EXPECT_EQ(s.deviceLink->serverProcessId(), 0) << "nothing read from the held file";
    other.release();

    EXPECT_TRUE(waitUntil([&] { return s.deviceLink->serverProcessId() != 0; }, 20000)) << "the companion server is back";
    EXPECT_TRUE(waitUntil([&] { return level() == QLatin1String("777"); }, 20000)) << level().toStdString();
    EXPECT_TRUE(waitUntil([&] { return shownLevel() == QLatin1String("777"); }, 10000)) << shownLevel().toStdString();
    EXPECT_TRUE(waitUntil([&] { return connected() && mosquitto.log().count(QStringLiteral("as held-file ")) == 2; }, 20000))
        << mosquitto.log().toStdString();
    EXPECT_TRUE(s.MQB->listening());
    EXPECT_TRUE(tcpPortOpen(brokerPort));
    EXPECT_FALSE(s.main->state.DesignMode);
    EXPECT_EQ(endedWith, -1);

    // The file log tells what waited and, once the file was free, what came back.
    QFile log(folder.path() + QStringLiteral("/LOG/quantrove.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'));
    const auto lineWith = [&](const QString& part) {
        for (const QString& l : lines)
            if (l.contains(part)) return l;
        return QString();
    };
    const QString left = lineWith(EditorLeftAfterFailureLogLine);
    EXPECT_TRUE(left.contains(QStringLiteral("waiting for the configuration file"))) << left.toStdString();
    EXPECT_TRUE(left.contains(QStringLiteral("companion server"))) << left.toStdString();
    EXPECT_FALSE(left.contains(QStringLiteral("did not come back"))) << "nothing was tried on the held file\n" << left.toStdString();
    const QString back = lineWith(QStringLiteral("free again"));
    EXPECT_TRUE(back.contains(QStringLiteral("came back: "))) << back.toStdString();
    EXPECT_FALSE(back.contains(QStringLiteral("waiting"))) << back.toStdString();
    EXPECT_FALSE(back.contains(QStringLiteral("did not come back"))) << back.toStdString();

    s.services.CloseDeviceServer();
    waitUntil([&] { return s.deviceLink->serverProcessId() == 0; }, 5000);
    shell.reset();
}

// An editor page opened while another program holds the file tells that
// the file is locked, not a broken statement of its own.
TEST_F(EditorPeersTest, EditorPageOnAHeldFileSaysItIsLocked)
{
    sql(QStringLiteral("INSERT INTO TagPanel (PanelID, PanelName, LandingPanel) VALUES (1, 'Main', 1);"));
    start();
    ASSERT_EQ(endedWith, -1) << shell->lastErrorText.toStdString();
    shell->services.EditPanel();
    ASSERT_TRUE(shell->main->state.DesignMode);
    EditorSidePanel* side = shell->editor->Panel1;
    ASSERT_TRUE(side);
    auto* panelPage = side->findChild<PanelPage*>();
    ASSERT_TRUE(panelPage);

    HeldFile other(dir.filePath("Quantrove.mdb"));
    ASSERT_TRUE(other.held());
    dialogs->shown.clear();
    QTest::mouseClick(panelPage->MQTTImg, Qt::LeftButton);
    EXPECT_TRUE(boxContains(QStringLiteral("database is locked")));
    EXPECT_FALSE(boxContains(QStringLiteral("syntax error")));
    EXPECT_EQ(endedWith, -1);
}

// A panel with a REST grid: in design mode its grid and chart stay on screen
// for the layout, and the service hears nothing until "Run Quantrove".
TEST_F(EditorPeersTest, RestGridStaysButPollsNoMoreInDesignMode)
{
    HttpPeer service(QJsonObject{{QStringLiteral("*"), QJsonObject{{QStringLiteral("status"), 200},
                                                                    {QStringLiteral("body"), QStringLiteral("[{\"a\":1}]")}}}});
    sql(QStringLiteral("INSERT INTO TagPanel (PanelID, PanelName, LandingPanel) VALUES (1, 'Main', 1);"
                       "INSERT INTO TagGrid (ID, PanelID, ServerName, ServerPort, APIName, Interval, RestTimeOut, EnableOutput, EnableChart) "
                       "VALUES (4, 1, '127.0.0.1', '%1', 'rows', 100, 2000, 1, 1);")
            .arg(service.port()));
    start();
    ASSERT_EQ(endedWith, -1) << shell->lastErrorText.toStdString();
    // the program's clock moves on while the loop runs
    auto after = [&](const std::function<bool()>& done, int ms) {
        return waitUntil([&] {
            clock.advanceMs(20);
            return done();
        }, ms);
    };
    auto never = [] { return false; };
    ASSERT_TRUE(after([&] { return service.requests().size() >= 2; }, 10000)) << "it polls at run time";

    shell->services.EditPanel();
    ASSERT_TRUE(shell->main->state.DesignMode);
    after(never, 300); // an answer still on its way
    service.clearRequests();
    after(never, 1000);
    EXPECT_TRUE(service.requests().isEmpty());
    EXPECT_TRUE(shell->main->components.find(QStringLiteral("TableGrid4")));
    EXPECT_TRUE(shell->main->components.find(QStringLiteral("LineChart4")));

    // the restart's first write refused: the polling comes back all the same
    sql(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON TagPanel BEGIN SELECT RAISE(ABORT, 'the file is locked'); END;"));
    Button1Click(*shell);
    EXPECT_TRUE(boxContains(QStringLiteral("the file is locked")));
    EXPECT_TRUE(after([&] { return service.requests().size() >= 2; }, 10000)) << "polling again";
}

} // namespace
} // namespace qr::test
