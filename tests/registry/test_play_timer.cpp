/*
 * Checks which timers PlayTimer starts, given counts in a VariableRegistry and rows in a fresh
 * configuration database. SetUp adds a stopped, paced MarkedTimer for each name in AllTimers.
 * run() hands the registry, the database and a name lookup over those timers to PlayTimer, then
 * lists the enabled ones. TearDown deletes the timers and closes the "play" connection.
 */
#include "SchemaScript.h"
#include "platform/ComponentList.h"
#include "platform/ConfigDatabase.h"
#include "platform/MarkedTimer.h"
#include "registry/PlayTimer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qr;

namespace {

// run() lists enabled names in this order, so expected lists follow it; PollData7 matches the
// counter row with ID 7 inserted below.
const QStringList AllTimers{"TimeStringMB", "TimeCoilMB", "Time16MB", "Time16UMB", "Time32MB", "Time32UMB",
                            "TimeF32MB", "TimeFloMB", "TimeDblMB", "TimerM1MB", "TimeStringVar", "TimeCoilVar",
                            "Time16Var", "Time16UVar", "Time32Var", "Time32UVar", "TimeF32Var", "TimeFloVar",
                            "TimeDblVar", "TimerM1Var", "TimerDate", "TimerTime", "TimerDateTime", "TimeDDE",
                            "TimeEmail", "TimeAlarm", "TimerLog", "PollData7"};

class PlayTimerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(schema::createDatabase(dir.filePath("Quantrove.mdb"), schema::Kind::Config, false, &error));
        db = ConfigDatabase::open("play", dir.filePath("Quantrove.mdb"));
        for (const QString& n : AllTimers) {
            // Interval 100 and tag::Stopped are the start state, against which tag Running and
            // interval 15000 are checked.
            auto* t = new MarkedTimer(n, 100, MarkedTimer::Kind::Paced);
            timers.add(t, n, tag::Stopped);
        }
    }
    void TearDown() override
    {
        for (int i = 0; i < timers.count(); ++i) delete timers.at(i);
        // The handle is released before ConfigDatabase::close, so the fixture holds no copy of the
        // connection while it closes.
        db = {};
        ConfigDatabase::close("play");
    }
    QStringList run(bool historyReady = false)
    {
        // The last two fields are the history-ready flag and an empty DDE reset callback.
        PlayTimerContext ctx{registry, db, [this](const QString& n) { return timers.findAs<MarkedTimer>(n); }, historyReady, {}};
        PlayTimer(ctx);
        QStringList on;
        for (const QString& n : AllTimers)
            if (timers.findAs<MarkedTimer>(n)->enabled()) on << n;
        return on;
    }
    void sql(const QString& s)
    {
        QString error;
        ASSERT_TRUE(schema::runScript(db, s, &error)) << error.toStdString();
    }

    QTemporaryDir dir;
    QSqlDatabase db;
    ComponentList timers;
    VariableRegistry registry;
};

} // namespace

TEST_F(PlayTimerTest, OnlyDeviceBooleansStartOnlyTheirTimer)
{
    // Only device kind 1 has variables, so only TimeCoilMB may start; PlayTimer also clears
    // ValuesProduced.
    registry.Counts.DeviceKindCount[1] = 3;
    registry.ValuesProduced = true;
    EXPECT_EQ(run(), QStringList{"TimeCoilMB"});
    EXPECT_EQ(timers.findAs<MarkedTimer>("TimeCoilMB")->tag(), tag::Running);
    EXPECT_FALSE(registry.ValuesProduced);
}

TEST_F(PlayTimerTest, NoVariablesStartNothingButTheOutbox)
{
    EXPECT_EQ(run(), QStringList{});
    registry.MailConfigCount = 1;
    EXPECT_EQ(run(), QStringList{"TimeEmail"});
}

TEST_F(PlayTimerTest, KindsClocksDdeAlarmsAndCounters)
{
    registry.Counts.ProgramKindCount[8] = 1;  // Double
    registry.Counts.DeviceKindCount[0] = 1;   // ASCII Strings
    registry.Counts.TimeKindCount = 1;
    registry.DdeTable.resize(1);
    registry.AlarmPoints.resize(1);
    bool ddeReset = false;
    // Row 8 has no PollData8 timer in AllTimers, so PlayTimer must pass over it.
    sql("INSERT INTO TagVariable (ID, Notes, DataDisplay) VALUES (7, 'Counter', 'Function Counter');"
        "INSERT INTO TagVariable (ID, Notes, DataDisplay) VALUES (8, 'NoTimer', 'Function Counter');");
    // A tag other than Running, which PlayTimer must leave as it is.
    timers.findAs<MarkedTimer>("PollData7")->setTag(42);
    PlayTimerContext ctx{registry, db, [this](const QString& n) { return timers.findAs<MarkedTimer>(n); }, false,
                         [&] { ddeReset = true; }};
    PlayTimer(ctx);
    for (const char* n : {"TimeDblVar", "TimeStringMB", "TimerTime", "TimeDDE", "TimeAlarm", "PollData7"})
        EXPECT_TRUE(timers.findAs<MarkedTimer>(n)->enabled()) << n;
    EXPECT_TRUE(ddeReset);
    EXPECT_EQ(timers.findAs<MarkedTimer>("PollData7")->tag(), 42) << "a counter keeps the Tag the rebuild gave it";
    EXPECT_EQ(timers.findAs<MarkedTimer>("TimeAlarm")->interval(), 15000);
}

TEST_F(PlayTimerTest, HistoryLoggerNeedsLoggedVariablesAndTheServer)
{
    sql("INSERT INTO TagVariable (Notes, DataLogger) VALUES ('Logged', 1);");
    // Without the history server ready TimerLog stays off, yet the logged row is still counted.
    EXPECT_FALSE(run(false).contains("TimerLog"));
    EXPECT_EQ(registry.LogScheduleCount, 1);
    EXPECT_TRUE(run(true).contains("TimerLog"));
    EXPECT_EQ(timers.findAs<MarkedTimer>("TimerLog")->interval(), 15000);
}
