// The MQTT settings page with its monitor against a real mosquitto, the topic
// picker's search, and the broker page's list of the built-in broker's
// clients.
#include "BrokerTestKit.h"

#include "editor/pages/BrokerPage.h"
#include "links/mqtt/PayloadCipher.h"
#include "links/pages/MqttClientPage.h"
#include "links/pages/TopicPicker.h"
#include "platform/TableBinding.h"
#include "peers/MosquittoPeer.h"
#include "peers/Ports.h"
#include "platform/Dialogs.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTcpServer>
#include <QTreeView>

namespace qr::test {
namespace {

// A configuration database of its own, with a page over it.
class MqttPageTest : public ::testing::Test {
protected:
    // Each test gets a fresh config database in its own temporary directory under a fixed
    // connection name, and the manual clock is installed before the page is built, so the
    // timestamps checked later (the monitor's time column, MQTTTopics.TimeStamp) come from the
    // value set here.
    void SetUp() override
    {
        ensureApp();
        QString error;
        // A failed schema creation ends SetUp here with the error text, and gtest then skips the
        // test body.
        ASSERT_TRUE(schema::createDatabase(dir.filePath("Quantrove.mdb"), schema::Kind::Config, false, &error)) << error.toStdString();
        db = ConfigDatabase::open(connection, dir.filePath("Quantrove.mdb"));
        clock.setNow(46369.5); // 2026-12-13 12:00
        Clock::install(&clock);
        // Log files go into the test's own directory.
        FileLog::open(dir.path() + QLatin1Char('/'), QStringLiteral("quantrove"));
        registry.reset(QStringLiteral("op"));
        // The callbacks capture this, so the page's banner texts and its missing-address flag end
        // up in the fixture's fields, where the tests read them.
        MqttClientPageHost host;
        host.connectionName = connection;
        host.registry = &registry;
        host.banner = [this](const QString& text) { banner << text; };
        host.dialogs = &dialogs;
        host.setBrokerAddressMissing = [this](bool missing) { addressMissing = missing; };
        page = std::make_unique<MqttClientPage>(host);
    }
    // The page goes first, and the fixture's QSqlDatabase copy is dropped before the named
    // connection is closed, because Qt expects no handle to be in use when a connection is
    // removed; the clock is uninstalled so that no later test sees this one.
    void TearDown() override
    {
        page.reset();
        db = QSqlDatabase();
        ConfigDatabase::close(connection);
        Clock::install(nullptr);
        FileLog::close();
    }
    // Values bind positionally in list order. An ASSERT in a void helper returns only from the
    // helper, so the test goes on after a failed statement.
    void exec(const QString& sql, const QVariantList& values = {})
    {
        QSqlQuery q(db);
        ASSERT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
        for (const QVariant& v : values) q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
    QString one(const QString& sql, const QVariantList& values = {})
    {
        QSqlQuery q(db);
        q.prepare(sql);
        for (const QVariant& v : values) q.addBindValue(v);
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
        return q.next() ? q.value(0).toString() : QStringLiteral("<none>");
    }

    // Declared first so that it is destroyed last, after every member that could still hold files
    // in it.
    QTemporaryDir dir;
    // The same name is used by the page, the TopicPicker and the db helpers, so they all see one
    // database.
    QString connection = QStringLiteral("mqtt-pages");
    QSqlDatabase db;
    // setNow moves the wall clock and advanceMs the monotonic one, each on its own, as the
    // type-ahead test needs.
    ManualClock clock;
    VariableRegistry registry;
    ScriptedDialogs dialogs;
    QStringList banner;
    // Holds the last value the page passed to setBrokerAddressMissing.
    bool addressMissing = false;
    std::unique_ptr<MqttClientPage> page;
};

// Entering twice, with a leave between, must still leave exactly one Broker row, so the default
// row is added only when the table is empty.
TEST_F(MqttPageTest, EmptyBrokerTableGetsOneRowThatSendsNothingOffTheMachine)
{
    page->enter();
    page->leave();
    page->enter();
    EXPECT_EQ(one("SELECT count(*) FROM Broker"), "1");
    // SQLite's || gives NULL if any part is NULL, so this expected text also shows that the empty
    // address and client name are stored as empty strings, not NULL.
    EXPECT_EQ(one("SELECT IPAddress || '|' || PortNumber || '|' || ClientName || '|' || CleanSession || '|' || AutoReconnect ||"
                  " '|' || KeepAlive || '|' || ConnectionTimeOut || '|' || WillFlag FROM Broker"),
              "|1883||1|1|60|30|0");
    // The page's edits are loaded from that row, and the password edit masks its text.
    EXPECT_EQ(page->edit("BrokerPort")->text(), "1883");
    EXPECT_EQ(page->edit("Password")->echoMode(), QLineEdit::Password);

    // a new subscription belongs to the Broker row and starts with identifier 1, QoS 0
    page->subscriptions().append();
    page->subscriptions().setValue("TopicName", "plant/#");
    page->subscriptions().post();
    // The subscription's BrokerID is compared with the Broker row's own id rather than a fixed
    // number, with packet identifier 1 and QoS 0 appended.
    EXPECT_EQ(one("SELECT BrokerID || '|' || PacketIdentifier || '|' || RequestedQoS FROM Subscriptions"),
              one("SELECT BrokerID FROM Broker") + "|1|0");
}

// A save with no address still writes the other fields, trimming "  station-7 " to "station-7",
// but it raises the missing-address flag and shows the dialog.
TEST_F(MqttPageTest, SaveWritesTheEditsOrNothing)
{
    page->enter();
    page->edit("ClientName")->setText("  station-7 ");
    page->edit("Password")->setText("s3cret");
    page->spin("KeepAlive")->setValue(15);
    page->check("WillFlag")->setChecked(true);
    page->save(); // no broker address yet
    EXPECT_TRUE(addressMissing);
    EXPECT_TRUE(dialogs.showed("Save Data Configuration"));
    EXPECT_EQ(one("SELECT ClientName || '|' || Password || '|' || KeepAlive || '|' || WillFlag FROM Broker"), "station-7|s3cret|15|1");

    // The address is trimmed the same way, and a non-empty address clears the flag.
    page->edit("BrokerAddress")->setText(" 127.0.0.1 ");
    page->save();
    EXPECT_FALSE(addressMissing);
    EXPECT_EQ(one("SELECT IPAddress FROM Broker"), "127.0.0.1");

    // a number that does not read, or a key the obfuscation refuses, ends the save before anything is written
    for (const auto& [edit, text] : {std::pair{"BrokerPort", "18x3"}, std::pair{"CryptoKey1", "10000"}, std::pair{"CryptoKey2", "-1"},
                                     std::pair{"CryptoKey1", ""}}) {
        // Cancel drops the previous case's unsaved edits, so each case starts from the stored row.
        page->cancel();
        page->edit("ClientName")->setText("changed");
        page->edit(edit)->setText(text);
        EXPECT_THROW(page->save(), AppException) << edit << " " << text;
        EXPECT_EQ(one("SELECT ClientName || '|' || PortNumber || '|' || CryptoKey1 || '|' || CryptoKey2 FROM Broker"), "station-7|1883|0|0");
    }
    // After the throws, cancel reloads the edits from the database, which still holds the last
    // good save.
    page->cancel();
    EXPECT_EQ(page->edit("ClientName")->text(), "station-7");
}

TEST_F(MqttPageTest, TopicSearchMatchesTheTypedTextLiterally)
{
    // The rows hold SQL LIKE wildcards (% and _), a quote and an empty name. The empty topic never
    // appears in any expected list, so the picker leaves it out.
    for (const char* t : {"temp/a", "Temperature", "tank", "50%_off", "50%xoff", "it's", "a_b", "axb", ""})
        exec("INSERT INTO MQTTTopics (TopicName) VALUES (?)", {QString::fromUtf8(t)});
    TopicPicker picker(connection);
    // Joins the shown topics with commas in model order; an empty string means no rows.
    auto shown = [&picker] {
        QStringList out;
        for (int r = 0; r < picker.topics().count(); ++r) out << picker.topics().valueAt(r, "TopicName").toString();
        return out.join(',');
    };
    // "tem" matches "Temperature", so matching ignores case. "50%_" matches "50%_off" but not
    // "50%xoff", and "a_" matches "a_b" but not "axb", so % and _ match only themselves. The
    // quoted string matches no row.
    const std::pair<const char*, const char*> cases[] = {
        {"", "temp/a,Temperature,tank,50%_off,50%xoff,it's,a_b,axb"},
        {"%x", "temp/a,Temperature,tank,50%_off,50%xoff,it's,a_b,axb"},
        {"tem", "temp/a,Temperature"},
        {"50%_", "50%_off"},
        {"a_", "a_b"},
        {"it'", "it's"},
        {"x' OR '1'='1", ""},
    };
    for (const auto& [text, expected] : cases) {
        picker.searchChanged(QString::fromUtf8(text));
        EXPECT_EQ(shown().toStdString(), expected) << text;
    }

    // type-ahead in the grid: keys within a second extend the search
    picker.searchChanged("");
    // With explicit times, "t" at 1000 and "A" at 1500 fall within a second and build "tA", whose
    // first case-insensitive match is "tank". "z" at 1600 gives "tAz", which matches nothing, and
    // the text is cleared. "i" at 5000 starts again and lands on "it's".
    picker.typeAhead("t", 1000);
    picker.typeAhead("A", 1500);
    EXPECT_EQ(picker.currentTopic(), "tank");
    picker.typeAhead("z", 1600);
    EXPECT_EQ(picker.typeAheadText(), "");
    picker.typeAhead("i", 5000);
    EXPECT_EQ(picker.currentTopic(), "it's");

    // keys typed into the grid are timed by the monotonic clock: a jump of
    // the wall clock between them does not split them
    picker.show();
    // The key press carries only text with Key_unknown, so the grid's handling goes by the text.
    // sendEvent delivers it synchronously, so the checks that follow see its effect.
    auto key = [&picker](const char* text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromLatin1(text));
        QCoreApplication::sendEvent(picker.grid(), &press);
    };
    key("z"); // a fresh start
    key("t");
    clock.setNow(46370.5);  // a day later on the wall clock
    clock.advanceMs(300);   // but only 300 ms on the monotonic one
    key("a");
    EXPECT_EQ(picker.typeAheadText(), "ta");
    EXPECT_EQ(picker.currentTopic(), "tank");
    // 1500 ms is past the one-second window, so "i" starts a new search instead of extending "ta"
    // to "tai".
    clock.advanceMs(1500);
    key("i");
    EXPECT_EQ(picker.typeAheadText(), "i");
}

// enter() seeds a Broker row, but there are no Subscriptions rows, so the click opens nothing and
// no connection object is made.
TEST_F(MqttPageTest, MonitorWithoutSubscriptionsDoesNothing)
{
    page->enter();
    page->monitorButton()->click();
    EXPECT_FALSE(page->monitor().isOpen());
    EXPECT_EQ(page->monitorButton()->text(), "Open MQTT");
    EXPECT_EQ(page->monitor().connection(), nullptr);
}

// A broker that cannot be used answers as an empty address does: the box,
// and the monitor closed again with its button back to "Open MQTT". A port
// that takes the connection and never answers is given up after the
// connection time-out.
TEST_F(MqttPageTest, MonitorWithoutAReachableBrokerSaysSoAndCloses)
{
    // A free port that nobody listens on, for the refused-connection cases.
    const quint16 closed = freeTcpPort();
    // Listens on a port the OS picks, on localhost only.
    QTcpServer silent; // accepts, never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // ConnectionTimeOut 2 keeps the silent-port case well inside the 10-second wait below. The
    // subscription's BrokerID 1 relies on this being the first row in a fresh table.
    exec("INSERT INTO Broker (IPAddress, PortNumber, AutoReconnect, ConnectionTimeOut) VALUES ('', 1883, 1, 2)");
    exec("INSERT INTO Subscriptions (BrokerID, TopicName) VALUES (1, 'plant/#')");
    struct Case {
        const char* what;
        QString address;
        int autoReconnect;
        quint16 port;
    };
    // The .invalid top-level domain is reserved and never resolves, which gives the "no such host"
    // case.
    const Case cases[] = {
        {"no address", QString(), 1, closed},
        {"nobody listens, reconnection on", QStringLiteral("127.0.0.1"), 1, closed},
        {"nobody listens, reconnection off", QStringLiteral("127.0.0.1"), 0, closed},
        {"no such host", QStringLiteral("no-such-host.invalid"), 1, closed},
        {"no answer to the CONNECT", QStringLiteral("127.0.0.1"), 1, silent.serverPort()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case rewrites the same row, and enter() reloads it, so the page never runs on a
        // previous case's settings.
        exec("UPDATE Broker SET IPAddress = ?, PortNumber = ?, AutoReconnect = ?", {c.address, c.port, c.autoReconnect});
        dialogs.shown.clear();
        page->enter();
        page->monitorButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !page->monitor().isOpen(); }, 10000));
        // Exactly one dialog is expected even with AutoReconnect on, so retries do not repeat the
        // message.
        EXPECT_EQ(std::count_if(dialogs.shown.begin(), dialogs.shown.end(),
                                [](const ScriptedDialogs::Shown& b) { return b.text == "Cannot Connect To MQTT Broker..!"; }),
                  1);
        EXPECT_EQ(page->monitorButton()->text(), "Open MQTT");
        EXPECT_EQ(page->monitor().connection(), nullptr);
        // The predicate is never true, so this always waits the full 200 ms, giving any pending
        // reconnect time to fire before the monitor is checked again.
        waitUntil([] { return false; }, 200); // no reconnection brings it back
        EXPECT_FALSE(page->monitor().isOpen());
        // Leaving before the next case lets the next enter() read the updated row.
        page->leave();
    }
}

TEST_F(MqttPageTest, MonitorShowsWhatMosquittoPubSendsAndKeepsTheTopics)
{
    MosquittoPeer peer;
    exec("INSERT INTO Broker (IPAddress, PortNumber, ClientName, CryptoKey1, CryptoKey2) VALUES ('127.0.0.1', ?, 'monitor-test', 1234, 4321)",
         {peer.port()});
    // Packet identifiers 3 and 4 and QoS 1 come from the rows. The blank second topic is the
    // filter that the later comment says is passed over.
    exec("INSERT INTO Subscriptions (BrokerID, TopicName, PacketIdentifier, RequestedQoS) VALUES (1, 'plant/#', 3, 1), (1, '', 4, 0)");
    // An existing row with Notes 'Tank', which must survive the monitor's write-back.
    exec("INSERT INTO MQTTTopics (TopicName, QOSID, IdentifierID, Message, TimeStamp, Notes) VALUES ('plant/old', 0, 0, 'before', 1, 'Tank')");
    // the enciphered topic's variable is the first one with a subscribe topic
    registry.DecryptorList.append("plant/secret", "77");
    // Key 0 passes the text through unchanged, so plant/a is shown as sent.
    registry.DecryptorList.append("plant/a", "0");

    page->enter();
    page->monitorButton()->click();
    // The button text flips on the click itself, before any acknowledgement arrives.
    EXPECT_EQ(page->monitorButton()->text(), "Close MQTT");
    // the blank filter is passed over: one SUBSCRIBE, and the chain is done
    ASSERT_TRUE(waitUntil([&] { return page->monitor().acknowledged() == 2; }, 10000));

    // Of these, other/x falls outside plant/#, so only three topics arrive. The monitor keeps one
    // row per topic in first-arrival order, and a repeat topic replaces its message, so row 0 ends
    // as plant/a with "2" and row 2 as plant/secret.
    ASSERT_TRUE(mosquittoPub(peer.port(), "plant/a", "1", 1));
    ASSERT_TRUE(mosquittoPub(peer.port(), "plant/a", "2", 1));
    ASSERT_TRUE(mosquittoPub(peer.port(), "plant/old", "after", 0));
    const std::optional<QByteArray> cipher = mqtt::EncryptStr("42.5", 77, mqtt::CipherKeys{1234, 4321});
    ASSERT_TRUE(cipher);
    ASSERT_TRUE(mosquittoPub(peer.port(), "plant/secret", *cipher, 1));
    ASSERT_TRUE(mosquittoPub(peer.port(), "other/x", "not subscribed", 0));
    ASSERT_TRUE(waitUntil([&] {
        const auto& rows = page->monitor().rows();
        return rows.size() == 3 && rows[0].message == "2" && rows[2].message == "42.5";
    }, 10000));
    const auto& rows = page->monitor().rows();
    EXPECT_EQ(rows[0].topic, "plant/a");
    EXPECT_EQ(rows[0].qos, 1);
    // QoS 1 messages carry a packet identifier above zero, and the QoS 0 plant/old row shows 0.
    EXPECT_GT(rows[0].id, 0);
    EXPECT_EQ(rows[0].time, "26-12-13 12:00:00,000");
    EXPECT_EQ(rows[1].topic, "plant/old");
    EXPECT_EQ(rows[1].id, 0);

    // a payload that does not decipher is dropped (and logged without its text)
    ASSERT_TRUE(mosquittoPub(peer.port(), "plant/secret", "0077garbage", 1));
    ASSERT_TRUE(mosquittoPub(peer.port(), "plant/a", "3", 1));
    ASSERT_TRUE(waitUntil([&] { return page->monitor().rows()[0].message == "3"; }, 10000));
    EXPECT_EQ(page->monitor().rows()[2].message, "42.5");
    EXPECT_TRUE(brokerLogText().contains("does not decipher"));
    EXPECT_FALSE(brokerLogText().contains("garbage"));

    // a message longer than the column keeps its first 255 units, without
    // half of a character that takes two
    const QString longMessage = QString(254, QLatin1Char('x')) + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("yz");
    ASSERT_TRUE(mosquittoPub(peer.port(), "plant/long", longMessage.toUtf8(), 0));
    ASSERT_TRUE(waitUntil([&] { return page->monitor().rows().size() == 4; }, 10000));
    // Only the stored column is cut; the list keeps all 258 units.
    EXPECT_EQ(page->monitor().rows()[3].message, longMessage) << "the list shows it whole";

    // The close writes the rows back stamped with this time, so every TimeStamp below reads
    // 46369.75.
    clock.setNow(46369.75);
    page->monitorButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !page->monitor().isOpen(); }, 10000));
    EXPECT_EQ(page->monitorButton()->text(), "Open MQTT");
    EXPECT_TRUE(page->monitor().rows().empty());
    EXPECT_EQ(page->monitor().connection(), nullptr);
    // Rows are sorted by topic, and plant/long is checked separately. plant/secret is stored
    // deciphered, plant/old keeps its Notes, and new rows end with an empty Notes rather than
    // NULL, since group_concat would drop a NULL row.
    EXPECT_EQ(one("SELECT group_concat(TopicName || '|' || Message || '|' || QOSID || '|' || (IdentifierID > 0) || '|' || TimeStamp || '|' || Notes, ';')"
                  " FROM (SELECT * FROM MQTTTopics WHERE TopicName <> 'plant/long' ORDER BY TopicName)"),
              "plant/a|3|1|1|46369.75|;plant/old|after|0|0|46369.75|Tank;plant/secret|42.5|1|1|46369.75|");
    EXPECT_EQ(one("SELECT Message FROM MQTTTopics WHERE TopicName = 'plant/long'"), QString(254, QLatin1Char('x')));
    // Nothing went to the banner, because the broker accepted the CONNECT.
    EXPECT_TRUE(banner.isEmpty());
    // the page's topic list shows them again
    EXPECT_EQ(page->topics().count(), 4);
}

TEST_F(MqttPageTest, RefusedConnectGoesToTheBanner)
{
    // The peer accepts user "station" only with password "right", while the row gives "wrong", so
    // the broker refuses the CONNECT.
    MosquittoPeer peer(MosquittoOptions{{{QStringLiteral("station"), QStringLiteral("right")}}, false});
    exec("INSERT INTO Broker (IPAddress, PortNumber, UserName, Password) VALUES ('127.0.0.1', ?, 'station', 'wrong')", {peer.port()});
    exec("INSERT INTO Subscriptions (BrokerID, TopicName) VALUES (1, 'plant/#')");
    page->enter();
    page->monitorButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !banner.isEmpty(); }, 10000));
    // A refused CONNECT goes to the banner, not to the dialog used for unreachable brokers.
    EXPECT_EQ(banner.front(), "Cannot access to MQTT Broker, Please Check your configuration..");
    EXPECT_EQ(page->monitor().connection(), nullptr);
    // The monitor has no connection, yet a second click still closes it.
    page->monitorButton()->click(); // closing still works
    EXPECT_FALSE(page->monitor().isOpen());
    // The rejected password text is not written to the log.
    EXPECT_FALSE(brokerLogText().contains("wrong"));
}

// ClientList on the broker page: a row per connection of the built-in
// broker, with the twelve columns, following the clients as they come, log
// in and leave.
TEST(BrokerPage, ClientListFollowsTheBrokersConnections)
{
    BrokerRig rig;
    rig.user("writer", "secret", true);
    rig.variable("Pump", "0");
    rig.start();
    EditorContext context;
    context.connectionName = rig.connection;
    // The page gets the running broker's client list, which is then updated as clients come and
    // go.
    context.brokerClients = rig.broker->ClientList();
    BrokerPage page(context);
    auto* list = page.findChild<QTreeView*>("ClientList");
    ASSERT_TRUE(list);
    QAbstractItemModel& m = *list->model();
    const QStringList columns{"Port", "Message Type", "Client Name", "User Name", "Will Topics", "Will Message",
                              "Will QoS", "Will Retain", "Recv", "Keep Alive", "Time Connected", "Publisher"};
    // The model has 13 columns; the twelve named headers start at column 1, and column 0 holds
    // each client's address:port.
    ASSERT_EQ(m.columnCount(), 13);
    for (int c = 0; c < 12; ++c) EXPECT_EQ(m.headerData(c + 1, Qt::Horizontal).toString(), columns[c]);

    // mosquitto_sub-style options set the topic, login, client id "panel-7", keep-alive 30, and a
    // will on "bye" with payload "gone" at QoS 1.
    StandardSub sub(rig.port, {"-t", "Pump", "-u", "writer", "-P", "secret", "-i", "panel-7", "-k", "30", "--will-topic", "bye",
                               "--will-payload", "gone", "--will-qos", "1"});
    RawClient idle(rig.port); // connected, never logs in
    // Searches column 3, the client name. The raw client never logs in and has an empty name, so
    // rowOf("") finds it.
    const auto rowOf = [&](const QString& clientName) {
        for (int r = 0; r < m.rowCount(); ++r)
            if (m.index(r, 3).data().toString() == clientName) return r;
        return -1;
    };
    // the page follows the broker's own refresh
    ASSERT_TRUE(waitUntil([&] { return m.rowCount() == 2 && rowOf("panel-7") >= 0 && m.index(rowOf("panel-7"), 2).data() == "8"; },
                          10000));
    const int r = rowOf("panel-7");
    QStringList row;
    for (int c = 0; c < 13; ++c) row << m.index(r, c).data().toString();
    const QString port = row[1];
    EXPECT_EQ(row[0], "127.0.0.1:" + port);
    // Columns 2 through 11. The time column is compared with itself, so only its length is checked
    // next, and Recv is empty.
    EXPECT_EQ(row.mid(2, 10), (QStringList{"8", "panel-7", "writer", "bye", "gone", "1", "0", "", "30", row[11]}));
    // "yy-mm-dd hh:nn:ss" is 8 + 1 + 8 = 17 characters.
    EXPECT_EQ(row[11].size(), 17) << row[11].toStdString(); // yy-mm-dd hh:nn:ss
    EXPECT_EQ(row[12], "1");
    const int i = rowOf("");
    ASSERT_GE(i, 0);
    // The idle row's port column equals the raw socket's local port, so the column shows the
    // client's side of the connection.
    EXPECT_EQ(m.index(i, 1).data().toString(), QString::number(idle.socket.localPort()));
    EXPECT_EQ(m.index(i, 12).data().toString(), "") << "not logged in";

    // Killing the subscriber drops its row, leaving only the idle connection.
    sub.process.kill();
    EXPECT_TRUE(waitUntil([&] { return m.rowCount() == 1 && rowOf("panel-7") < 0; }, 10000));
}

} // namespace
} // namespace qr::test
