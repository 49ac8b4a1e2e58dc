// The acknowledge from the banner: rows queued, sounds silenced, banner lime;
// never waiting for the history server.
#include "AlarmFixture.h"

#include "alarms/Acknowledge.h"
#include "alarms/AlarmScan.h"

namespace qr::test {
namespace {

// The scan is a member of the derived class, so it is built after the fixture's host it refers to.
class AcknowledgeTest : public AlarmFixture {
protected:
    AlarmScan scan{host};
};

TEST_F(AcknowledgeTest, ClickOnALimeBannerOnlyClearsItsText)
{
    // The banner is not active here, so the click has only text to clear and nothing to
    // acknowledge.
    banner.setText("12:00:00,000 something");
    PanAlarmClick(host);
    EXPECT_FALSE(banner.active());
    EXPECT_EQ(banner.text(), "");
    EXPECT_TRUE(registry.AlarmQueue.empty());
}

TEST_F(AcknowledgeTest, OneClickAcknowledgesEveryAlarmAndSilencesWaveAndSiren)
{
    const QString clip = dir.filePath("alarm.wav");
    QFile f(clip);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // Level at 90 is above its high limit of 80 and has a sound clip; Flow at 5 is below its low
    // limit of 20 with the high side off; Quiet stays inside its limits.
    addPoint(5, "Level", "90", "0", "20", "80", "100", "Float", true, clip);
    addPoint(6, "Flow", "5", "0", "20", "", "100", "Float", true, "");
    addPoint(7, "Quiet", "50", "0", "20", "80", "100"); // not in alarm
    scan.pass();
    ASSERT_TRUE(wave.playing());
    ASSERT_TRUE(port.isOpen());
    ASSERT_EQ(farText(), "[ON]");
    // The raise rows from the pass are dropped, so only the acknowledge rows are left to check.
    registry.AlarmQueue.removeFirst(registry.AlarmQueue.size());
    // With 1.5 s added, the rows carry 12:00:01.500 and the banner shows 12:00:01.
    clock.advanceMs(1500);

    PanAlarmClick(host);
    // Flow's empty high limit appears as 0 in its row.
    EXPECT_EQ(queuedRows(), (QStringList{"5|90|20|80|Acknowledged|0|1|0", "6|5|20|0|Acknowledged|0|1|0"}));
    EXPECT_EQ(registry.AlarmQueue.rows().front().AlarmDateTime, "2026-12-13 12:00:01.500");
    EXPECT_FALSE(wave.playing());
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(farText(), "[OFF]");
    EXPECT_EQ(caption, "Test Alarm Sound");
    EXPECT_FALSE(banner.active());
    EXPECT_EQ(banner.text(), "13-Dec-2026 12:00:01  Acknowledged");
    // the alarm stays recorded as active until it is released
    EXPECT_EQ(scalar("SELECT count(*) FROM TagVariable WHERE IsAlarm <> 0").toInt(), 2);
    EXPECT_TRUE(registry.AlarmPoints[0].IsAlarm);
    scan.pass();
    EXPECT_TRUE(registry.AlarmQueue.size() == 2u); // staying in alarm raises nothing new
}

TEST_F(AcknowledgeTest, WithoutHistoryItStillSilencesAndTurnsTheBannerGreen)
{
    // The host reads this through its lambda, so the click queues no history rows.
    historyEnabled = false;
    addPoint(6, "Flow", "5", "0", "20", "", "100", "Float", true, "");
    scan.pass();
    ASSERT_TRUE(port.isOpen());
    PanAlarmClick(host);
    EXPECT_TRUE(registry.AlarmQueue.empty());
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(banner.active());
}

TEST_F(AcknowledgeTest, RedBannerWithoutAlarmClosesThePortAndClears)
{
    // Opening the siren directly sends "[ON]"; the click on a red banner with no alarm points then
    // closes it, which sends "[OFF]".
    ASSERT_TRUE(siren->open());
    banner.setActive(true);
    banner.setText("old alarm");
    PanAlarmClick(host);
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(banner.active());
    EXPECT_EQ(banner.text(), "");
    EXPECT_EQ(farText(), "[ON][OFF]");
}

TEST_F(AcknowledgeTest, TestButtonTogglesTheSirenAndRefusesAPortThatDoesNotOpen)
{
    siren->bsSkinButton4Click();
    EXPECT_TRUE(port.isOpen());
    siren->bsSkinButton4Click();
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(farText(), "[ON][OFF]");
    // The siren is given a port path that does not exist, so the next toggle fails to open and
    // shows the message.
    serial.PortName = dir.filePath("no-such-port");
    siren->bsSkinButton4Click();
    EXPECT_TRUE(dialogs->showed("Cannot Open Com Port, Please Cek.."));
}

} // namespace
} // namespace qr::test
