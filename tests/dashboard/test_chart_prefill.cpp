// Strip charts start with their variable's newest history rows, read from a
// real MariaDB server; with the server down a chart starts empty and the rest
// of the panel is built.
#include "DashboardFixture.h"
#include "PeakResident.h"
#include "dashboard/ChartPrefill.h"
#include "history/HistoryConnection.h"
#include "history/HistorySetup.h"
#include "history/HistoryTasks.h"
#include "history/HistoryWriter.h"
#include "peers/HoldingRelay.h"
#include "peers/MariaDbPeer.h"
#include "platform/Dialogs.h"
#include "platform/FileLog.h"
#include "widgets/StripChart.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>
#include <csignal>
#include <thread>

using namespace qr;
using namespace qr::test;

namespace {

class ChartPrefillTest : public DashboardFixture {
protected:
    void SetUp() override
    {
        DashboardFixture::SetUp();
        FileLog::open(dir.path() + QLatin1Char('/'), QStringLiteral("test"));
        MariaDbPeer& peer = MariaDbPeer::shared();
        history.Server = peer.host();
        history.Port = peer.port();
        history.User = peer.user();
        history.Password = peer.password();
        history.Database = QStringLiteral("ChartLog");
        history.ConnectionTimeOut = 2;
        ScriptedDialogs boxes;
        ASSERT_TRUE(history::CreateDatabase(history, boxes));
        installChartPrefill(*host, history);
        state.HistoryServerReady = true;
    }
    void TearDown() override
    {
        FileLog::close();
        DashboardFixture::TearDown();
    }

    void historySql(const QString& statement)
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("fill"));
            MariaDbPeer::shared().applyTo(db, history.Database);
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(statement)) << q.lastError().text().toStdString();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    }

    // Variable 1 "Flow" is logged with 1,500 rows k + 0.5 (k = 0 .. 1499, one
    // second apart); item 1 charts it on its own chart, item 2 charts a name
    // that is no variable on the named chart "Trend", item 3 the same on an
    // own chart; label 1 is built after the items.
    void panel()
    {
        sql(QStringLiteral(R"(
INSERT INTO TagPanel (PanelID, PanelName) VALUES (1, 'One');
INSERT INTO TagVariable (ID, Notes, DataDisplay, DefaultData, DataLogger) VALUES (1, 'Flow', 'Float', '0', 1);
INSERT INTO TagItem (PanelID, ID, Notes, DataDisplay, EnableCharting, ChartName, MinValue, MaxValue, Width, Height)
  VALUES (1, 1, 'Flow', 'Float', 1, '', -10, 100000, 200, 100), (1, 2, 'Nobody', 'Float', 1, 'Trend', 0, 100, 200, 100),
         (1, 3, 'Nobody', 'Float', 1, '', 0, 100, 200, 100);
INSERT INTO TagLabel (PanelID, ID, TagCaption, Notes) VALUES (1, 1, 'after the charts', '');
)"));
        QString insert = QStringLiteral("INSERT INTO taglog (ID, DataDateTime, DataValue) VALUES ");
        for (int k = 0; k < 1500; ++k)
            insert += QStringLiteral("%1(1, DATE_ADD('2026-12-01 00:00:00', INTERVAL %2 SECOND), %3)")
                          .arg(k ? QStringLiteral(",") : QString())
                          .arg(k)
                          .arg(k + 0.5);
        historySql(insert);
        historySql(QStringLiteral("INSERT INTO taglog (ID, DataDateTime, DataValue) VALUES (2, '2026-12-02', 77)"));
    }

    // A panel switch frees the charts before the next build.
    void rebuild()
    {
        for (const char* name : {"ChartData1", "Trend", "ChartData3"}) components.freeByName(QLatin1String(name));
        build();
    }

    std::vector<int> samples(const QString& chart) const
    {
        std::vector<int> out;
        const auto* c = widget<StripChart>(chart);
        if (!c) return out;
        for (int i = 0; i < c->sampleCount(0); ++i) out.push_back(c->sample(0, i));
        return out;
    }

    QString logText() const
    {
        QFile f(FileLog::path());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    HistoryServerSettings history;
};

} // namespace

TEST_F(ChartPrefillTest, ChannelsStartWithTheNewestThousandRowsOldestFirst)
{
    panel();
    build();
    const std::vector<int> flow = samples(QStringLiteral("ChartData1"));
    ASSERT_EQ(flow.size(), 1000u);
    EXPECT_EQ(flow.front(), 501) << "500.5 is the oldest of the newest 1,000, rounded half away from zero";
    EXPECT_EQ(flow.back(), 1500);
    EXPECT_EQ(samples(QStringLiteral("Trend")), std::vector<int>{0}) << "no variable, named chart: one point 0";
    EXPECT_TRUE(samples(QStringLiteral("ChartData3")).empty()) << "no variable, own chart: empty";
    EXPECT_EQ(registry.LogScheduleCount, 1);
    EXPECT_FALSE(QSqlDatabase::database(ChartConnection, false).isOpen()) << "closed after each channel";

    // Without a ready history server every chart starts with one point 0.
    state.HistoryServerReady = false;
    rebuild();
    EXPECT_EQ(samples(QStringLiteral("ChartData1")), std::vector<int>{0});
    EXPECT_EQ(samples(QStringLiteral("ChartData3")), std::vector<int>{0});
}

TEST_F(ChartPrefillTest, HistoryOutageLeavesTheChartEmptyAndBuildsTheRest)
{
    panel();
    MariaDbPeer::shared().stop();
    build();
    MariaDbPeer::shared().start();
    EXPECT_TRUE(samples(QStringLiteral("ChartData1")).empty());
    EXPECT_EQ(samples(QStringLiteral("Trend")), std::vector<int>{0}) << "needs no history";
    EXPECT_TRUE(widget<QLabel>(QStringLiteral("ItemTagLabel1"))) << "the build went on";
    const QString log = logText();
    EXPECT_EQ(log.count(QStringLiteral("Strip chart of item 1 (Flow) starts without history")), 1);
    EXPECT_FALSE(log.contains(history.Password));

    // Back again: the next build has its history.
    rebuild();
    EXPECT_EQ(samples(QStringLiteral("ChartData1")).size(), 1000u);
}

// A server that hangs (its process stopped) costs a panel switch one bounded
// connection attempt at most, and none once the program knows it is down,
// whichever found it out first: the history writer or a build. The writer's
// first write after the server is back gives the charts their history again.
TEST_F(ChartPrefillTest, AHangingServerIsNotWaitedForOnceItIsKnownToBeDown)
{
    panel();
    const struct {
        const char* firstToKnow;
        bool writer;
        qint64 firstSwitchMs; // at most
    } cases[] = {{"the writer", true, 500}, {"the first switch", false, 500 + 1000 * history.ConnectionTimeOut}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firstToKnow);
        HistoryWriter writer(registry, history);
        MariaDbPeer::Hang hung(MariaDbPeer::shared());
        if (c.writer) {
            registry.LogQueue.append({1, "2026-12-13 12:00:00.000", "1", 0});
            EXPECT_EQ(writer.flushNow(), 0);
        }
        qint64 longest = 0;
        for (int i = 0; i < 3; ++i) {
            QElapsedTimer switchTime;
            switchTime.start();
            rebuild();
            const qint64 ms = switchTime.elapsed();
            if (i == 0) EXPECT_LT(ms, c.firstSwitchMs);
            else longest = std::max(longest, ms);
            EXPECT_TRUE(samples(QStringLiteral("ChartData1")).empty());
            EXPECT_TRUE(widget<QLabel>(QStringLiteral("ItemTagLabel1"))) << "the build went on";
        }
        EXPECT_LT(longest, 500) << "the second and third switch wait on nothing";
        EXPECT_GE(logText().count(QStringLiteral("Strip chart of item 1 (Flow) starts without history: ") + KnownDownText), 2);

        hung.resume();
        registry.LogQueue.append({1, "2026-12-13 12:00:01.000", "2", 0});
        clock.advanceMs(HistoryWriter::MaxPauseMs);
        EXPECT_GE(writer.flushNow(), 1);
        rebuild();
        EXPECT_EQ(samples(QStringLiteral("ChartData1")).size(), 1000u) << "the server is back";
    }
}

// A server (or something in front of it) that answers a chart's read with
// rows without end, faster or slower: the panel's build is the main
// thread's, and the read is cut once its bound is over; the chart starts
// without history, the line says why, the rest of the panel is built, and
// the answer never took more memory than what arrives in that time. Before,
// the build read on for as long as the rows came.
TEST_F(ChartPrefillTest, AnAnswerWithoutEndIsCutAndThePanelIsBuilt)
{
    panel();
    HoldingRelay relay(MariaDbPeer::shared().port());
    // some 60 MB of rows in the read's bound, which the client library
    // keeps at about three times their size
    constexpr int PaceBytesPerSecond = 6 << 20;
    constexpr qint64 LimitBytes = qint64(1000) << 20;
    relay.answerEveryStatementWithoutEnd(PaceBytesPerSecond);
    history.Port = relay.port();
    const qint64 before = residentNow();
    resetPeakResident();
    // past the limit the relay ends the answer, so that a read never cut
    // still ends and the test fails rather than hangs
    std::atomic<bool> built{false}, past{false};
    std::atomic<qint64> grown{0};
    std::thread watch([&] {
        while (!built) {
            grown = std::max<qint64>(grown, std::max(residentNow(), peakResident()) - before);
            if (grown > LimitBytes && !past) {
                past = true;
                relay.endFloods();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    build();
    built = true;
    watch.join();
    RecordProperty("grownMB", int(grown >> 20));
    EXPECT_FALSE(past) << "the read went on past " << (LimitBytes >> 20) << " MB";
    EXPECT_TRUE(samples(QStringLiteral("ChartData1")).empty());
    EXPECT_TRUE(widget<QLabel>(QStringLiteral("ItemTagLabel1"))) << "the build went on";
    EXPECT_EQ(logText().count(QStringLiteral("Strip chart of item 1 (Flow) starts without history: ") + OverText), 1);
}
