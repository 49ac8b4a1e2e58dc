/*
 * Checks HistoryLogger against a live MariaDB peer. It covers how queued taglog rows reach the
 * server through flush, and how a stopped server leaves the queue intact with a retry only once a
 * pause on the manual clock is over. It also covers how tick acts only after values are produced
 * and after four further ticks. The fixture installs a ManualClock, recreates and empties
 * DataLog.taglog as root, and points the settings at the shared peer. rows() reads the table back
 * over a connection of its own.
 */
#include "history/HistoryLogger.h"
#include "platform/Clock.h"
#include "platform/MarkedTimer.h"
#include "peers/MariaDbPeer.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace qr;
using namespace qr::test;

namespace {

class HistoryLoggerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installs the manual clock so that pauses between connection attempts pass only when a
        // test advances it; TearDown uninstalls it again.
        Clock::install(&clock);
        // The primary key on (DataDateTime, ID) is what refuses a second value of one variable at
        // one instant, and the DELETE empties the table left by an earlier test.
        peer.execAsRoot({"CREATE DATABASE IF NOT EXISTS DataLog",
                         "CREATE TABLE IF NOT EXISTS DataLog.taglog ("
                         " `LogID` int(11) NOT NULL AUTO_INCREMENT, `ID` int(11) NOT NULL,"
                         " `DataDateTime` datetime(6) DEFAULT NULL, `DataValue` DECIMAL(15,5) DEFAULT 0,"
                         " `PostToServer` tinyint(1) DEFAULT 0,"
                         " PRIMARY KEY (`DataDateTime`, `ID`) USING BTREE, UNIQUE INDEX `LogID` (`LogID`) USING BTREE"
                         ") ENGINE=Aria DEFAULT CHARSET=latin1 ROW_FORMAT=DYNAMIC",
                         "DELETE FROM DataLog.taglog"});
        settings.Server = peer.host();
        settings.Port = peer.port();
        settings.User = peer.user();
        settings.Password = peer.password();
        settings.Database = "DataLog";
        settings.ConnectionTimeOut = 2;
    }
    void TearDown() override { Clock::install(nullptr); }

    QList<QStringList> rows()
    {
        QList<QStringList> out;
        // Reads over its own connection named "check", in LogID order, which is insertion order.
        // The time is cut to 23 characters, so "2026-12-13 10:00:00.125000" becomes "2026-12-13
        // 10:00:00.125".
        QSqlDatabase db = QSqlDatabase::addDatabase("QMYSQL", "check");
        {
            peer.applyTo(db, "DataLog");
            EXPECT_TRUE(db.open());
            QSqlQuery q(db);
            q.exec("SELECT ID, DATE_FORMAT(DataDateTime, '%Y-%m-%d %H:%i:%s.%f'), CAST(DataValue AS CHAR) FROM taglog ORDER BY LogID");
            while (q.next()) out << QStringList{q.value(0).toString(), q.value(1).toString().left(23), q.value(2).toString()};
            db.close();
        }
        // The handle is cleared before removeDatabase, because Qt expects no copy of a connection
        // to be in use when it is removed.
        db = {};
        QSqlDatabase::removeDatabase("check");
        return out;
    }

    ManualClock clock;
    MariaDbPeer& peer = MariaDbPeer::shared();
    HistoryServerSettings settings;
    VariableRegistry registry;
    bool ready = true;
};

} // namespace

TEST_F(HistoryLoggerTest, QueuedRowsAreWrittenInOrderAsValues)
{
    HistoryLogger logger(registry, settings, ready);
    registry.LogQueue.append({7, "2026-12-13 10:00:00.125", "12.5", 0});
    // A text that is no number is stored as 0.00000, which shows that the value reaches the server
    // as a value and not as part of the statement text.
    registry.LogQueue.append({8, "2026-12-13 10:00:00.125", "'); DROP TABLE taglog; --", 0});
    registry.LogQueue.append({7, "2026-12-13 10:00:00.125", "99", 0}); // same variable, same instant
    registry.LogQueue.append({7, "2026-12-13 10:00:01.000", "13", 0});
    // flush returns 4 for the four rows taken from the queue although only three are stored. The
    // second value of variable 7 at 10:00:00.125 is dropped by the key, so the first value, 12.5,
    // stays.
    EXPECT_EQ(logger.flush(), 4);
    EXPECT_TRUE(registry.LogQueue.empty());
    EXPECT_EQ(rows(), (QList<QStringList>{{"7", "2026-12-13 10:00:00.125", "12.50000"},
                                          {"8", "2026-12-13 10:00:00.125", "0.00000"},
                                          {"7", "2026-12-13 10:00:01.000", "13.00000"}}));
}

TEST_F(HistoryLoggerTest, ServerDownKeepsTheQueueAndRetriesWithPauses)
{
    std::vector<QString> banner;
    HistoryLogger logger(registry, settings, ready);
    logger.setBannerLine([&](const QString& l) { banner.push_back(l); });
    peer.stop();
    registry.LogQueue.append({1, "2026-12-13 10:00:00.000", "1", 0});
    // With the server stopped, flush writes nothing, keeps the row and adds one banner line.
    EXPECT_EQ(logger.flush(), 0);
    EXPECT_EQ(registry.LogQueue.size(), 1u);
    ASSERT_EQ(banner.size(), 1u);
    EXPECT_EQ(banner[0], " MariaDB SQL Server Fail To Connecting to 127.0.0.1:DataLog");
    // This second flush comes at the same clock time, so no new connection is tried and the banner
    // keeps its single line.
    EXPECT_EQ(logger.flush(), 0);
    EXPECT_EQ(banner.size(), 1u) << "no new attempt before the pause is over";

    peer.start();
    // Advancing the manual clock by 5000 ms ends the pause, so the next flush reconnects and
    // writes the kept row.
    clock.advanceMs(5000);
    EXPECT_EQ(logger.flush(), 1);
    EXPECT_TRUE(registry.LogQueue.empty());
}

TEST_F(HistoryLoggerTest, TimerWaitsForValuesAndFourTicks)
{
    HistoryLogger logger(registry, settings, ready);
    MarkedTimer timer("TimerLog", 15000, MarkedTimer::Kind::Paced);
    timer.setTag(tag::Running);
    registry.LogQueue.append({3, "2026-12-13 10:00:00.000", "5", 0});
    // While ValuesProduced is false, a tick of the paced 15000 ms timer leaves the queue alone.
    // After it is set, four ticks still change nothing; the fifth empties the queue and sets the
    // interval to 80.
    logger.tick(timer);
    EXPECT_EQ(registry.LogQueue.size(), 1u) << "nothing before values were produced";
    registry.ValuesProduced = true;
    for (int i = 0; i < 4; ++i) logger.tick(timer);
    EXPECT_EQ(registry.LogQueue.size(), 1u);
    EXPECT_EQ(timer.interval(), 15000);
    logger.tick(timer);
    EXPECT_TRUE(registry.LogQueue.empty());
    EXPECT_EQ(timer.interval(), 80);
}
