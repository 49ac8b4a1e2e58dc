// The alarm scan over alarm points of a real configuration database, with
// the siren on a socat pseudo-terminal pair.
#include "AlarmFixture.h"

#include "alarms/AlarmScan.h"
#include "platform/ExceptionGuard.h"
#include "platform/MarkedTimer.h"
#include "platform/SerialPortOpen.h"

#include <QSqlError>

namespace qr::test {
namespace {

class AlarmScanTest : public AlarmFixture {
protected:
    AlarmScan scan{host};
};

TEST_F(AlarmScanTest, EachEntryIntoAStateRaisesOnceAndTheStoredStateFollows)
{
    addPoint(5, "Level", "50", "0", "20", "80", "100");
    // value -> rows added by this pass, stored AlarmPriority afterwards
    const struct {
        const char* value;
        QStringList rows;
        int stored;
    } steps[] = {
        {"50", {}, 1},
        {"85", {"5|85|20|80|Level high|2|4|0"}, 4},
        {"90", {}, 4}, // staying in H writes nothing more
        {"101", {"5|101|0|100|Level high|2|5|0"}, 5},
        {"95", {"5|95|20|80|Level high|2|4|0"}, 4}, // back to H raises again
        {"50", {}, 1},
        {"85", {"5|85|20|80|Level high|2|4|0"}, 4}, // out again after normal
        {"10", {"5|10|20|80|Level low|1|3|0"}, 3},
        {"-3", {"5|-3|0|100|Level low|1|2|0"}, 2},
    };
    QStringList expected;
    for (const auto& s : steps) {
        setValue("Level", s.value);
        scan.pass();
        expected += s.rows;
        EXPECT_EQ(queuedRows(), expected) << "after " << s.value;
        EXPECT_EQ(scalar("SELECT AlarmPriority FROM TagVariable WHERE ID = 5").toInt(), s.stored) << "after " << s.value;
    }
    EXPECT_EQ(scalar("SELECT IsAlarm FROM TagVariable WHERE ID = 5").toInt(), 1);
    EXPECT_TRUE(banner.active());
    EXPECT_EQ(banner.text(), "13-Dec-2026 12:00:00  Level low");
    EXPECT_EQ(registry.AlarmQueue.rows().front().AlarmDateTime, "2026-12-13 12:00:00.000");
}

TEST_F(AlarmScanTest, PassesTouchTheConfigurationDatabaseOnlyWhenAStateChanges)
{
    addPoint(5, "Level", "50", "0", "20", "80", "100");
    addPoint(6, "Flow", "50", "0", "20", "80", "100");
    sql("CREATE TABLE Writes (n INTEGER)");
    sql("CREATE TRIGGER CountWrites AFTER UPDATE ON TagVariable BEGIN INSERT INTO Writes VALUES (1); END");
    for (int i = 0; i < 20; ++i) scan.pass();
    EXPECT_EQ(scalar("SELECT count(*) FROM Writes").toInt(), 0);
    setValue("Level", "90");
    for (int i = 0; i < 20; ++i) scan.pass();
    EXPECT_EQ(scalar("SELECT count(*) FROM Writes").toInt(), 1);
    setValue("Level", "50");
    for (int i = 0; i < 20; ++i) scan.pass();
    EXPECT_EQ(scalar("SELECT count(*) FROM Writes").toInt(), 2);
}

TEST_F(AlarmScanTest, ValueThatIsNoNumberLogsOnceAndLeavesTheStateAlone)
{
    addPoint(5, "Level", "90", "0", "20", "80", "100");
    addPoint(6, "Flow", "50", "0", "20", "80", "100");
    scan.pass();
    ASSERT_EQ(registry.AlarmQueue.size(), 1u);
    setValue("Level", "n/a");
    setValue("Flow", "99");
    for (int i = 0; i < 5; ++i) scan.pass();
    // the bad record changes nothing and does not stop the pass for the next one
    EXPECT_EQ(scalar("SELECT AlarmPriority FROM TagVariable WHERE ID = 5").toInt(), 4);
    EXPECT_EQ(registry.AlarmQueue.size(), 2u);
    EXPECT_EQ(registry.AlarmQueue.rows().back().ID, 6);
    EXPECT_EQ(fileLog().filter("\"n/a\" is no number").size(), 1);
    setValue("Level", "50");
    scan.pass();
    EXPECT_EQ(scalar("SELECT AlarmPriority FROM TagVariable WHERE ID = 5").toInt(), 1);

    // a value of 100 KB from outside is quoted cut, and the line says so
    setValue("Level", QString(102400, QLatin1Char('x')));
    scan.pass();
    const QStringList bad = fileLog().filter("is no number");
    ASSERT_EQ(bad.size(), 2);
    EXPECT_LT(bad.back().size(), 400);
    EXPECT_TRUE(bad.back().contains("xxx... [cut, 102400 characters]\" is no number")) << bad.back().left(400).toStdString();
}

TEST_F(AlarmScanTest, BooleanPointRaisesOnceUntilReleased)
{
    AlarmPoint& door = addPoint(8, "Door", "0", "0", "1", "", "0", "Boolean");
    scan.pass();
    EXPECT_TRUE(registry.AlarmQueue.empty());
    for (const char* v : {"1", "0", "1", "1"}) {
        setValue("Door", v);
        scan.pass();
    }
    EXPECT_EQ(queuedRows(), QStringList{"8|1|1||Door low|1|0|0"});
    EXPECT_EQ(scalar("SELECT IsAlarm FROM TagVariable WHERE ID = 8").toInt(), 1);
    EXPECT_EQ(scalar("SELECT AlarmPriority FROM TagVariable WHERE ID = 8").toInt(), 1); // never changed
    door.IsAlarm = false;                                                                   // released
    scan.pass();
    EXPECT_EQ(registry.AlarmQueue.size(), 2u);
}

TEST_F(AlarmScanTest, NewsTickerTakesNumericAlarmsAndTheCaptionBooleanOnes)
{
    newsTicker = true;
    addPoint(5, "Level", "90", "0", "20", "80", "100");
    scan.pass();
    EXPECT_EQ(ticker.text(), "13-Dec-2026 12:00:00  Level high");
    EXPECT_TRUE(ticker.active());
    EXPECT_EQ(banner.text(), "");
    EXPECT_TRUE(banner.active());
    addPoint(8, "Door", "1", "0", "1", "", "0", "Boolean");
    scan.pass();
    EXPECT_EQ(banner.text(), "13-Dec-2026 12:00:00  Door low");
    EXPECT_EQ(ticker.text(), "13-Dec-2026 12:00:00  Level high");
}

TEST_F(AlarmScanTest, WithoutHistoryNothingIsQueuedButTheAlarmShows)
{
    historyEnabled = false;
    addPoint(5, "Level", "90", "0", "20", "80", "100");
    scan.pass();
    EXPECT_TRUE(registry.AlarmQueue.empty());
    EXPECT_TRUE(banner.active());
    EXPECT_EQ(scalar("SELECT AlarmPriority FROM TagVariable WHERE ID = 5").toInt(), 4);
}

TEST_F(AlarmScanTest, SoundFilePlaysAndAMissingFileSoundsTheSirenOnce)
{
    const QString clip = dir.filePath("alarm.wav");
    QFile f(clip);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("RIFF");
    f.close();
    addPoint(5, "Level", "90", "0", "20", "80", "100", "Float", true, clip);
    scan.pass();
    EXPECT_TRUE(wave.playing());
    EXPECT_EQ(wave.fileName(), clip);
    EXPECT_FALSE(port.isOpen());

    addPoint(6, "Flow", "90", "0", "20", "80", "100", "Float", true, dir.filePath("missing.wav"));
    addPoint(7, "Speed", "90", "0", "20", "80", "100", "Float", true, "");
    scan.pass();
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(caption, "Stop Alarm Sound");
    // the second raise finds the port open and sends nothing more
    EXPECT_EQ(farText(), "[ON]");
}

// Dialogs that look at the configuration file from another connection while
// a box waits for the operator.
class ProbingDialogs : public ScriptedDialogs {
public:
    std::function<void()> whileShown;
    void message(BoxKind kind, const QString& text) override
    {
        if (whileShown) whileShown();
        ScriptedDialogs::message(kind, text);
    }
};

TEST_F(AlarmScanTest, SirenThatCannotOpenShowsTheBoxAndThePassGoesOn)
{
    serial.PortName = dir.filePath("no-such-port");
    addPoint(5, "Level", "90", "0", "20", "80", "100", "Float", true, "");
    addPoint(6, "Flow", "90", "0", "20", "80", "100");

    // While the box is open, the states raised so far are committed and any
    // other writer of the configuration file gets through at once.
    auto probing = std::make_shared<ProbingDialogs>();
    Dialogs::install(probing);
    dialogs = probing;
    QSqlDatabase other = ConfigDatabase::open(QStringLiteral("alarms_other"), dir.filePath("Quantrove.mdb"), 0);
    QString seen;
    probing->whileShown = [&] {
        QSqlQuery q(other);
        if (!q.exec("SELECT AlarmPriority FROM TagVariable WHERE ID = 5") || !q.next()) seen = "read failed";
        else seen = q.value(0).toString();
        if (!q.exec("UPDATE TagVariable SET Notes = 'Flow' WHERE ID = 6")) seen += " / " + q.lastError().text();
    };
    scan.pass();
    probing->whileShown = nullptr;
    other = {};
    ConfigDatabase::close(QStringLiteral("alarms_other"));

    EXPECT_TRUE(dialogs->showed("Cannot Open Alarm Port, Please Cek Your Alarm Comunication.."));
    EXPECT_EQ(seen, "4");
    EXPECT_EQ(registry.AlarmQueue.size(), 2u);
    // the pass went on after the box and stored the second state as well
    EXPECT_EQ(scalar("SELECT AlarmPriority FROM TagVariable WHERE ID = 6").toInt(), 4);
}

// The siren's port opens the one way every serial port opens: "COMn" is the
// n-th serial device, and DTR and RTS are asked to drop (RTS only when no
// hardware flow control owns it). A pseudo-terminal has no modem lines, so
// the request itself is what is checked.
TEST_F(AlarmScanTest, SirenOpensWithItsModemLinesDropped)
{
    std::vector<ModemLineRequest> requests;
    setModemLineObserver([&requests](const ModemLineRequest& r) { requests.push_back(r); });
    struct Observer {
        ~Observer() { setModemLineObserver({}); }
    } reset;

    const struct {
        QSerialPort::FlowControl flow;
        bool rts;
    } cases[] = {{QSerialPort::NoFlowControl, false}, {QSerialPort::SoftwareControl, false}, {QSerialPort::HardwareControl, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.flow));
        requests.clear();
        siren->setConfigure([this, &c](const SerialSettings& s) {
            port.setPortName(s.PortName);
            port.setFlowControl(c.flow);
        });
        ASSERT_TRUE(siren->open()) << siren->errorText().toStdString();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].device, pair.a());
        EXPECT_FALSE(requests[0].dataTerminalReady);
        EXPECT_EQ(requests[0].requestToSend, c.rts);
        EXPECT_TRUE(port.isOpen()) << "a line the pseudo-terminal cannot drive leaves the port open";
        EXPECT_TRUE(siren->close());
    }
    EXPECT_EQ(farText(), "[ON][OFF][ON][OFF][ON][OFF]");

    // the default port name of the siren settings
    siren->setConfigure([this](const SerialSettings& s) { port.setPortName(s.PortName); });
    serial.PortName = "COM3";
    siren->open();
    EXPECT_EQ(port.portName(), "ttyS2");
    siren->close();
}

TEST_F(AlarmScanTest, TimerWaitsForValuesThenFollowsEveryPassAt100ms)
{
    MarkedTimer timer("TimeAlarm", 15000, MarkedTimer::Kind::Paced);
    timer.setTag(tag::Running);
    timer.setEnabled(true);
    timer.setHandler([this, &timer] { scan.TimeAlarmTimer(timer); });
    registry.ValuesProduced = false;
    timer.fire();
    EXPECT_EQ(timer.interval(), 15000);
    EXPECT_TRUE(timer.enabled());

    registry.ValuesProduced = true; // no alarm points: the pass only re-arms
    timer.fire();
    EXPECT_EQ(timer.interval(), 100);
    EXPECT_TRUE(timer.enabled());

    addPoint(5, "Level", "90", "0", "20", "80", "100");
    timer.setTag(tag::Stopped);
    timer.fire();
    EXPECT_TRUE(registry.AlarmQueue.empty());
    timer.setTag(tag::Running);
    timer.fire();
    EXPECT_EQ(registry.AlarmQueue.size(), 1u);

    // a pass that meets an error still re-arms the timer
    std::vector<QString> caught;
    setExceptionPolicy([&caught](const CaughtError& e) { caught.push_back(e.className); });
    addPoint(6, "Flow", "90", "0", "20", "80", "100"); // new points: the scan reads the stored states again
    sql("DROP TABLE TagVariable");
    timer.setEnabled(false);
    timer.fire();
    EXPECT_EQ(caught, std::vector<QString>{"EDatabaseError"});
    EXPECT_TRUE(timer.enabled());
    EXPECT_EQ(timer.interval(), 100);
    setExceptionPolicy({});
}

} // namespace
} // namespace qr::test
