// The history server stops during an alarm: the banner, the siren and the
// acknowledge go on, their rows wait in the queue in order, and the
// last-alarm bar finds the server again once it is back.
#include "AlarmFixture.h"

#include "alarms/Acknowledge.h"
#include "alarms/AlarmScan.h"
#include "alarms/LastAlarmBar.h"
#include "common/AppException.h"
#include "peers/MariaDbPeer.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace qr::test {
namespace {

TEST_F(AlarmFixture, HistoryOutageLeavesBannerSirenAndAcknowledgeWorkingAndKeepsTheRows)
{
    MariaDbPeer& peer = MariaDbPeer::shared();
    peer.execAsRoot({"CREATE DATABASE IF NOT EXISTS Outage",
                     "CREATE TABLE IF NOT EXISTS Outage.alarmlog (`LogID` int(11) NOT NULL AUTO_INCREMENT,"
                     " `ID` int(11) NOT NULL, `AlarmDateTime` datetime(6) DEFAULT NULL, `DataValue` DECIMAL(15,5) DEFAULT 0,"
                     " `AlarmMessage` Varchar(255) NOT NULL, `AlarmFlag` int(1) NOT NULL, PRIMARY KEY (`LogID`))",
                     "CREATE OR REPLACE VIEW Outage.lastalarm AS SELECT AlarmDateTime, AlarmFlag, AlarmMessage, ID, DataValue"
                     " FROM Outage.alarmlog WHERE AlarmFlag > 0 ORDER BY AlarmDateTime DESC LIMIT 1"});
    HistoryServerSettings settings;
    settings.Server = peer.host();
    settings.Port = peer.port();
    settings.User = peer.user();
    settings.Password = peer.password();
    settings.Database = "Outage";
    settings.ConnectionTimeOut = 2;
    QWidget topBar;
    LastAlarmBar bar(&topBar, settings, AlarmDb);
    // the bar reads on its worker; its answer comes back through the event loop
    const auto settle = [&bar] {
        ASSERT_TRUE(bar.waitIdle());
        QCoreApplication::processEvents();
    };
    bar.open();
    settle();
    ASSERT_TRUE(bar.isOpen());

    peer.stop();
    AlarmScan scan(host);
    addPoint(5, "Level", "50", "0", "20", "80", "100", "Float", true, "");
    scan.pass();
    setValue("Level", "91.5");
    QElapsedTimer took;
    took.start();
    scan.pass();
    EXPECT_LT(took.elapsed(), 1000); // the scan never waits for the server
    EXPECT_TRUE(banner.active());
    EXPECT_EQ(farText(), "[ON]");
    PanAlarmClick(host);
    EXPECT_FALSE(banner.active());
    EXPECT_EQ(farText(), "[OFF]");
    EXPECT_EQ(queuedRows(), (QStringList{"5|91.5|20|80|Level high|2|4|0", "5|91.5|20|80|Acknowledged|0|1|0"}));

    bar.refresh(); // the bar's refresh meets the outage: closed, one pause
    settle();
    EXPECT_FALSE(bar.isOpen());
    clock.advanceMs(100);
    bar.open(); // during the pause no connection is tried
    EXPECT_FALSE(bar.reading());
    EXPECT_FALSE(bar.isOpen());

    peer.start();
    clock.advanceMs(LastAlarmBar::FirstPauseMs);
    bar.open();
    settle();
    EXPECT_TRUE(bar.isOpen());
    EXPECT_EQ(registry.AlarmQueue.size(), 2u); // still waiting for the history writer
}

} // namespace
} // namespace qr::test
