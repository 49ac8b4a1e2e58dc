// The last-alarm bar reads the history view lastalarm of a real MariaDB
// server, and pauses its retries while the server is down.
#include "SchemaScript.h"
#include "alarms/LastAlarmBar.h"
#include "alarms/TopBarClick.h"
#include "common/AppException.h"
#include "peers/MariaDbPeer.h"
#include "platform/Clock.h"
#include "platform/ConfigDatabase.h"
#include "platform/FileLog.h"

#include <QApplication>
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
    int reads = 0;
};

TEST_F(LastAlarmTest, BarShowsTheNewestAlarmWithTheVariablesFormat)
{
    lastAlarm.open();
    ASSERT_TRUE(lastAlarm.isOpen());
    EXPECT_EQ(lastAlarm.LbLastAlarm->text(), "2026-12-13 11:58:07");
    EXPECT_EQ(lastAlarm.LbRefresh->text(), "Sun, 13 Dec 2026 12:00:00");
    EXPECT_EQ(lastAlarm.LbMessage->text(), "Level low");
    EXPECT_EQ(lastAlarm.LbTagName->text(), "Tank level");
    EXPECT_EQ(lastAlarm.LbValAlarm->text(), "12"); // no mask: "#0"

    QSqlQuery(db).exec("UPDATE TagVariable SET TagDataFormat = '0.00' WHERE ID = 5");
    clock.advanceMs(60001);
    lastAlarm.refresh();
    EXPECT_EQ(lastAlarm.LbValAlarm->text(), "12.25");
    EXPECT_EQ(lastAlarm.LbRefresh->text(), "Sun, 13 Dec 2026 12:01:00");
}

TEST_F(LastAlarmTest, ServerDownIsRetriedWithGrowingPausesAndFoundAgain)
{
    peer.stop();
    EXPECT_THROW(lastAlarm.open(), AppException);
    EXPECT_EQ(reads, 1);
    // the main tick asks on every tick while the bar is closed: no attempt during the pause
    for (int i = 0; i < 50; ++i) {
        clock.advanceMs(80);
        lastAlarm.open();
    }
    EXPECT_EQ(reads, 1);
    clock.advanceMs(1000); // 5 s after the failure
    EXPECT_THROW(lastAlarm.open(), AppException);
    EXPECT_EQ(reads, 2);
    clock.advanceMs(9000); // the second pause is 10 s
    lastAlarm.open();
    EXPECT_EQ(reads, 2);
    EXPECT_FALSE(lastAlarm.isOpen());

    peer.start();
    clock.advanceMs(1001);
    lastAlarm.open();
    EXPECT_EQ(reads, 3);
    EXPECT_TRUE(lastAlarm.isOpen());
    EXPECT_EQ(lastAlarm.LbMessage->text(), "Level low");

    // a refresh that fails closes the bar and logs the line
    peer.stop();
    lastAlarm.refresh();
    EXPECT_FALSE(lastAlarm.isOpen());
    QFile log(FileLog::path());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("MariaDB SQL Server Fail To Connecting"));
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
