// The last-alarm bar reads the history view lastalarm of a real MariaDB
// server, and pauses its retries while the server is down.
#include "MainThreadHold.h"
#include "PeakResident.h"
#include "SchemaScript.h"
#include "alarms/LastAlarmBar.h"
#include "alarms/TopBarClick.h"
#include "common/AppException.h"
#include "peers/HeldFile.h"
#include "peers/HoldingRelay.h"
#include "peers/MariaDbPeer.h"
#include "platform/ExceptionGuard.h"
#include "platform/Clock.h"
#include "platform/ConfigDatabase.h"
#include "platform/FileLog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTcpServer>
#include <QThread>
#include <atomic>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qr::test {
namespace {

const QString Db = QStringLiteral("last_alarm_config");

class LastAlarmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QString error;
        ASSERT_TRUE(schema::createDatabase(dir.filePath("Quantrove.mdb"), schema::Kind::Config, false, &error));
        db = ConfigDatabase::open(Db, dir.filePath("Quantrove.mdb"));
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("INSERT INTO TagVariable (ID, Notes, ItemName, TagDataFormat) VALUES (5, 'Level', ' Tank level ', '')"));
        clock.setNow(46369.5); // 2026-12-13 12:00:00
        Clock::install(&clock);
        FileLog::open(dir.path() + "/", "alarms");
        peer.execAsRoot({"CREATE DATABASE IF NOT EXISTS AlarmBar",
                         "CREATE TABLE IF NOT EXISTS AlarmBar.alarmlog ("
                         " `LogID` int(11) NOT NULL AUTO_INCREMENT, `ID` int(11) NOT NULL,"
                         " `AlarmDateTime` datetime(6) DEFAULT NULL, `DataValue` DECIMAL(15,5) DEFAULT 0,"
                         " `LowLimit` DECIMAL(15,5) DEFAULT 0, `HighLimit` DECIMAL(15,5) DEFAULT 0,"
                         " `AlarmMessage` Varchar(255) NOT NULL, `AlarmFlag` int(1) NOT NULL, `AlarmPriority` int(1) NOT NULL,"
                         " `PostToServer` tinyint(1) DEFAULT 0, PRIMARY KEY (`LogID`), KEY `ID` (`ID`),"
                         " KEY `DataValue` (`DataValue`), KEY `PostToServer` (`PostToServer`), KEY `AlarmDateTime` (`AlarmDateTime`)"
                         ") ENGINE=Aria DEFAULT CHARSET=latin1 ROW_FORMAT=DYNAMIC",
                         "CREATE OR REPLACE VIEW AlarmBar.lastalarm AS SELECT alarmlog.AlarmDateTime, alarmlog.AlarmFlag,"
                         " alarmlog.AlarmMessage, alarmlog.ID, alarmlog.DataValue FROM AlarmBar.alarmlog WHERE alarmlog.AlarmFlag > 0"
                         " ORDER BY alarmlog.AlarmDateTime DESC LIMIT 1",
                         "DELETE FROM AlarmBar.alarmlog",
                         "INSERT INTO AlarmBar.alarmlog (ID, AlarmDateTime, DataValue, LowLimit, HighLimit, AlarmMessage,"
                         " AlarmFlag, AlarmPriority) VALUES (5, '2026-12-13 11:58:07.250', 12.25, 20, 80, ' Level low ', 1, 3),"
                         " (5, '2026-12-13 11:59:00', 12.25, 20, 80, 'Acknowledged', 0, 1)"});
        settings.Server = peer.host();
        settings.Port = peer.port();
        settings.User = peer.user();
        settings.Password = peer.password();
        settings.Database = "AlarmBar";
        settings.ConnectionTimeOut = 2;
        bar.show();
        // the bar reads on its worker thread
        lastAlarm.setReader([this](const HistoryServerSettings& s) {
            ++reads;
            return readLastAlarm(s);
        });
    }

    void TearDown() override
    {
        if (!peer.isRunning()) peer.start();
        FileLog::close();
        db = {};
        ConfigDatabase::close(Db);
        Clock::install(nullptr);
    }

    QTemporaryDir dir;
    QSqlDatabase db;
    ManualClock clock;
    MariaDbPeer& peer = MariaDbPeer::shared();
    HistoryServerSettings settings;
    QWidget bar;
    LastAlarmBar lastAlarm{&bar, settings, Db};
    std::atomic<int> reads{0};

    // Waits for the read on its way and takes in its answer.
    void settle()
    {
        ASSERT_TRUE(lastAlarm.waitIdle());
        QCoreApplication::processEvents();
    }
    void open()
    {
        lastAlarm.open();
        settle();
    }
};

TEST_F(LastAlarmTest, BarShowsTheNewestAlarmWithTheVariablesFormat)
{
    open();
    ASSERT_TRUE(lastAlarm.isOpen());
    EXPECT_EQ(lastAlarm.LbLastAlarm->text(), "2026-12-13 11:58:07");
    EXPECT_EQ(lastAlarm.LbRefresh->text(), "Sun, 13 Dec 2026 12:00:00");
    EXPECT_EQ(lastAlarm.LbMessage->text(), "Level low");
    EXPECT_EQ(lastAlarm.LbTagName->text(), "Tank level");
    EXPECT_EQ(lastAlarm.LbValAlarm->text(), "12"); // no mask: "#0"

    QSqlQuery(db).exec("UPDATE TagVariable SET TagDataFormat = '0.00' WHERE ID = 5");
    clock.advanceMs(60001);
    lastAlarm.refresh();
    settle();
    EXPECT_EQ(lastAlarm.LbValAlarm->text(), "12.25");
    EXPECT_EQ(lastAlarm.LbRefresh->text(), "Sun, 13 Dec 2026 12:01:00");
}

// Another program holds the configuration file when the bar refreshes (the
// main tick's refresh, every minute): the variable's name and format wait for
// the file. The refresh neither holds the main thread for the file's busy
// wait nor raises an error (which the program shows in a box), and a refresh
// once the file is free shows the new alarm with its variable's format.
TEST_F(LastAlarmTest, RefreshWhileAnotherProgramHoldsTheFileWaitsForItWithoutABox)
{
    QStringList raised;
    setExceptionPolicy([&raised](const CaughtError& e) { raised << e.className + QStringLiteral(": ") + e.message; });
    open();
    ASSERT_TRUE(lastAlarm.isOpen());
    peer.execAsRoot({"INSERT INTO AlarmBar.alarmlog (ID, AlarmDateTime, DataValue, LowLimit, HighLimit, AlarmMessage,"
                     " AlarmFlag, AlarmPriority) VALUES (5, '2026-12-13 11:59:30', 95.5, 20, 80, 'Level high', 2, 1)"});
    ASSERT_TRUE(QSqlQuery(db).exec("UPDATE TagVariable SET TagDataFormat = '0.0' WHERE ID = 5"));
    for (const Hold hold : {Hold::Exclusive, Hold::Write}) {
        HeldFile other(dir.filePath("Quantrove.mdb"), hold);
        ASSERT_TRUE(other.held());
        clock.advanceMs(60001);
        if (lastAlarm.isOpen()) lastAlarm.refresh();
        else lastAlarm.open();
        ASSERT_TRUE(lastAlarm.waitIdle());
        // the answer taken in on the main thread
        const double held = heldMs([] { QCoreApplication::processEvents(); });
        EXPECT_LT(held, HeldBoundMs) << "the main thread waited for the held file";
    }
    EXPECT_TRUE(raised.isEmpty()) << raised.join(QLatin1Char('\n')).toStdString();
    // the main tick's next look at the bar, the file free
    for (int i = 0; i < 5 && lastAlarm.LbMessage->text() != "Level high"; ++i) {
        clock.advanceMs(60001);
        if (lastAlarm.isOpen()) lastAlarm.refresh();
        else lastAlarm.open();
        settle();
    }
    EXPECT_EQ(lastAlarm.LbMessage->text(), "Level high");
    EXPECT_EQ(lastAlarm.LbValAlarm->text(), "95.5");
    EXPECT_TRUE(raised.isEmpty()) << raised.join(QLatin1Char('\n')).toStdString();
    setExceptionPolicy(nullptr);
}

// The bar is one line across the screen: at every screen width, with a
// message and a tag name longer than the room left, the times of the alarm
// and of the refresh, the value and every caption are shown whole, and
// nothing runs under the minimise icon at the bar's right end.
TEST_F(LastAlarmTest, TimesValueAndCaptionsStayWholeAtEveryScreenWidth)
{
    QSqlQuery(db).exec("UPDATE TagVariable SET ItemName = 'Level of the north tank farm, line 3, tank 12' WHERE ID = 5");
    lastAlarm.setReader([](const HistoryServerSettings&) {
        LastAlarmRecord r;
        r.ID = 5;
        r.AlarmDateTime = 46369.49;
        r.AlarmFlag = 1;
        r.DataValue = 12.25;
        r.AlarmMessage = QStringLiteral("Level low: the tank runs dry within the hour, check the inlet valve and the pump");
        return std::optional<LastAlarmRecord>(r);
    });
    for (const int width : {1024, 1280, 1600, 1920}) {
        SCOPED_TRACE(width);
        bar.resize(width, 28);
        open();
        QCoreApplication::processEvents();
        for (QLabel* whole : {lastAlarm.LbLastAlarm, lastAlarm.LbRefresh, lastAlarm.LbValAlarm})
            EXPECT_GE(whole->width(), whole->sizeHint().width()) << whole->objectName().toStdString() << " " << whole->text().toStdString();
        int right = 0;
        for (QLabel* label : bar.findChildren<QLabel*>()) {
            if (label->objectName().isEmpty()) // a caption
                EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
            right = std::max(right, label->geometry().right());
        }
        EXPECT_LE(right, width - MinimiseIconRoom) << "under the minimise icon";
    }
}

// Inside the main window's top bar (its style reaches every label in it), a
// typical alarm's message and tag name are shown whole from the smallest
// screen the program runs on up to full HD.
TEST_F(LastAlarmTest, TypicalMessageAndTagNameAreShownWholeInTheTopBar)
{
    bar.setStyleSheet(QStringLiteral("QLabel{background:#1F3A5F;color:white;padding-left:8px;}"));
    lastAlarm.setReader([](const HistoryServerSettings&) {
        LastAlarmRecord r;
        r.ID = 5;
        r.AlarmDateTime = 46369.49;
        r.AlarmFlag = 1;
        r.DataValue = 12.25;
        r.AlarmMessage = QStringLiteral("Tank level high");
        return std::optional<LastAlarmRecord>(r);
    });
    for (const int width : {1024, 1280, 1920}) {
        SCOPED_TRACE(width);
        bar.resize(width, 28);
        open();
        QCoreApplication::processEvents();
        ASSERT_EQ(lastAlarm.LbTagName->text(), "Tank level");
        for (QLabel* value : {lastAlarm.LbMessage, lastAlarm.LbTagName})
            EXPECT_GE(value->contentsRect().width(), value->fontMetrics().horizontalAdvance(value->text()))
                << value->objectName().toStdString() << " " << value->text().toStdString() << " shown in " << value->width() << " px";
    }
}

TEST_F(LastAlarmTest, ServerDownIsRetriedWithGrowingPausesAndFoundAgain)
{
    peer.stop();
    open();
    EXPECT_EQ(reads, 1);
    EXPECT_FALSE(lastAlarm.isOpen());
    QFile log(FileLog::path());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll().count("MariaDB SQL Server Fail To Connecting"), 1);
    // the main tick asks on every tick while the bar is closed: no attempt during the pause
    for (int i = 0; i < 50; ++i) {
        clock.advanceMs(80);
        open();
    }
    EXPECT_EQ(reads, 1);
    clock.advanceMs(1000); // 5 s after the failure
    open();
    EXPECT_EQ(reads, 2);
    clock.advanceMs(9000); // the second pause is 10 s
    open();
    EXPECT_EQ(reads, 2);
    EXPECT_FALSE(lastAlarm.isOpen());

    peer.start();
    clock.advanceMs(1001);
    open();
    EXPECT_EQ(reads, 3);
    EXPECT_TRUE(lastAlarm.isOpen());
    EXPECT_EQ(lastAlarm.LbMessage->text(), "Level low");

    // a refresh that fails closes the bar and logs the line
    peer.stop();
    lastAlarm.refresh();
    settle();
    EXPECT_FALSE(lastAlarm.isOpen());
    log.seek(0);
    EXPECT_EQ(log.readAll().count("MariaDB SQL Server Fail To Connecting"), 3);
}

// A history server that accepts the connection and never answers: the main
// thread goes on ticking every 80 ms, the bar stays closed until the bounded
// attempt gives up on the worker, and then waits out its pause.
TEST_F(LastAlarmTest, ASilentServerNeverHoldsTheMainThread)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    settings.Port = silent.serverPort();
    settings.ConnectionTimeOut = 15; // the default: an attempt the worker bounds
    qint64 longest = 0;
    QElapsedTimer run;
    run.start();
    while (run.elapsed() < HistoryTasks::MaxConnectSeconds * 1000 + 1500) {
        // the main tick: open while closed (every tick), refresh while open
        QElapsedTimer tick;
        tick.start();
        if (!lastAlarm.isOpen()) lastAlarm.open();
        else lastAlarm.refresh();
        QCoreApplication::processEvents();
        longest = std::max(longest, tick.elapsed());
        clock.advanceMs(80);
        QThread::msleep(80);
    }
    RecordProperty("longestTickMs", int(longest));
    EXPECT_LT(longest, 50) << "the main thread was held " << longest << " ms";
    EXPECT_EQ(reads, 1) << "one attempt, then a pause";
    EXPECT_FALSE(lastAlarm.isOpen());
    QFile log(FileLog::path());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("MariaDB SQL Server Fail To Connecting"));
}

// A server (or something in front of it) that answers the bar's read with
// rows without end: the read is cut when a read's time is over, the bar
// logs its failure line and waits out its pause, and the answer never costs
// more memory than what arrives in that time. Before, the read went on for
// as long as the rows came (7.9 GB in some 70 s in the running program).
TEST_F(LastAlarmTest, AnAnswerWithoutEndIsCutAndItsMemoryBounded)
{
    HoldingRelay relay(peer.port());
    // at this pace a read's time (30 s) brings some 200 MB of rows, which
    // the client library keeps at about three times their size
    constexpr int PaceBytesPerSecond = 6 << 20;
    constexpr qint64 LimitBytes = qint64(1400) << 20;
    relay.answerEveryStatementWithoutEnd(PaceBytesPerSecond);
    settings.Port = relay.port();
    const qint64 before = residentNow();
    resetPeakResident();
    lastAlarm.open();
    qint64 grown = 0;
    bool ended = false;
    while (!ended && grown < LimitBytes) {
        ended = lastAlarm.waitIdle(100);
        QCoreApplication::processEvents();
        grown = std::max(grown, std::max(residentNow(), peakResident()) - before);
    }
    RecordProperty("grownMB", int(grown >> 20));
    ASSERT_TRUE(ended) << "the read went on past " << (grown >> 20) << " MB";
    settle();
    EXPECT_EQ(reads, 1);
    EXPECT_FALSE(lastAlarm.isOpen());
    QFile log(FileLog::path());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll().count("MariaDB SQL Server Fail To Connecting"), 1);
}

TEST(TopBarClickTest, TogglesTheAlarmLogWindowOnlyOutsideTheEditorAndWithHistory)
{
    AlarmLogToggle toggle;
    bool editor = false;
    bool history = false;
    int opened = 0;
    toggle.editorOpen = [&] { return editor; };
    toggle.historyReady = [&] { return history; };
    toggle.openAlarmLogWindow = [&] {
        ++opened;
        return new QWidget;
    };
    toggle.TopBarClick();
    EXPECT_EQ(opened, 0);
    history = true;
    toggle.TopBarClick();
    EXPECT_EQ(opened, 1);
    ASSERT_NE(toggle.window(), nullptr);
    editor = true;
    toggle.TopBarClick();
    EXPECT_NE(toggle.window(), nullptr);
    editor = false;
    toggle.TopBarClick();
    EXPECT_EQ(toggle.window(), nullptr);
    EXPECT_EQ(opened, 1);
}

} // namespace
} // namespace qr::test

int main(int argc, char** argv)
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir runtime; // a runtime folder of this test's own
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
