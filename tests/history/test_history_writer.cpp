// The history writer and logger against a real MariaDB server.
#include "HistoryFixture.h"
#include "history/HistoryLogger.h"
#include "history/HistoryWriter.h"
#include "history/HistoryConnection.h"
#include "history/TagItemRegistration.h"
#include "text/DayCount.h"
#include "platform/MarkedTimer.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QThread>
#include <mutex>

using namespace qr;
using namespace qr::test;

namespace {

// Fixture for the writer tests. Its own addition is the registry whose LogQueue, AlarmQueue and
// EventQueue the writers under test drain. peer, clock, settings, logDir, select, count and
// logText are used unqualified.
class HistoryWriterTest : public HistoryFixture {
protected:
    // Default-constructed for each test, so every queue starts empty and each test fills exactly
    // the rows it checks.
    VariableRegistry registry;
};

} // namespace

TEST_F(HistoryWriterTest, AllThreeQueuesAreWrittenAsBoundValuesInOrder)
{
    createHistory();
    HistoryWriter writer(registry, settings);
    // The value travels as text and is turned into a number for DataValue, as the 12.50000 read
    // back shows.
    registry.LogQueue.append({7, "2026-12-13 10:00:00.125", "12.5", 0});
    // A statement fragment given as a value ends up as 0.00000 with one "no number" line. The 14
    // tables of DataLog are still there afterwards, so the text never became part of a statement.
    registry.LogQueue.append({8, "2026-12-13 10:00:00.125", "'); DROP TABLE taglog; --", 0});
    // The server refuses this row, which the log reports as "1 of taglog". It still counts toward
    // the six and does not stay queued.
    registry.LogQueue.append({7, "2026-12-13 10:00:00.125", "99", 0}); // same variable, same instant
    // An empty value is stored as 0.00000 too, yet adds no "no number" line. The total of two such
    // lines is the variable 8 line plus the single alarmlog line.
    registry.LogQueue.append({7, "2026-12-13 10:00:01.000", "", 0});
    // The value "ON" and the high limit "x" both read back as 0.00000 while the low limit 10 is
    // kept. The two bad numbers share one log line.
    registry.AlarmQueue.append({7, "2026-12-13 10:00:02.500", "ON", "10", "x", "Level 'high'", 2, 4, 0});
    // Double and single quotes in the name and the value come back unchanged from tagevent.
    registry.EventQueue.append({"Pump \"A\"", "2026-12-13 10:00:03", 12, "it's on", 0});
    // flushNow counts rows taken off the queues, not rows the server kept: 4 taglog + 1 alarmlog +
    // 1 tagevent = 6, while taglog holds only 3.
    EXPECT_EQ(writer.flushNow(), 6);
    EXPECT_TRUE(registry.LogQueue.empty());
    EXPECT_TRUE(registry.AlarmQueue.empty());
    EXPECT_TRUE(registry.EventQueue.empty());

    // ORDER BY LogID shows the rows stored in queue order, with the .125 millisecond part kept in
    // DataDateTime.
    EXPECT_EQ(select("SELECT ID, DATE_FORMAT(DataDateTime, '%Y-%m-%d %H:%i:%s.%f'), CAST(DataValue AS CHAR) FROM taglog ORDER BY LogID"),
              (QList<QStringList>{{"7", "2026-12-13 10:00:00.125000", "12.50000"},
                                  {"8", "2026-12-13 10:00:00.125000", "0.00000"},
                                  {"7", "2026-12-13 10:00:01.000000", "0.00000"}}));
    EXPECT_EQ(select("SELECT ID, CAST(DataValue AS CHAR), CAST(LowLimit AS CHAR), CAST(HighLimit AS CHAR), AlarmMessage, "
                     "AlarmFlag, AlarmPriority FROM alarmlog"),
              (QList<QStringList>{{"7", "0.00000", "10.00000", "0.00000", "Level 'high'", "2", "4"}}));
    EXPECT_EQ(select("SELECT EventName, DATE_FORMAT(DataDateTime, '%Y-%m-%d %H:%i:%s'), ID, DataValue FROM tagevent"),
              (QList<QStringList>{{"Pump \"A\"", "2026-12-13 10:00:03", "12", "it's on"}}));
    // Still 14 tables in the schema, so the quoted text dropped nothing.
    EXPECT_EQ(count("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = 'DataLog'"), 14);

    const QString log = logText();
    EXPECT_EQ(log.count("History rows refused by the server: 1 of taglog"), 1) << qPrintable(log);
    EXPECT_EQ(log.count("History taglog value of variable 8 is no number (DataValue); written as 0"), 1);
    EXPECT_EQ(log.count("History alarmlog value"), 1) << "logged once, not once per value";
    EXPECT_EQ(log.count("no number"), 2);
}

// With the server stopped, a flush keeps the whole batch queued, shows one banner line and starts
// a pause. Flushes during the pause make no attempt. Once the clock passes FirstPauseMs with the
// server back, the batch is written.
TEST_F(HistoryWriterTest, ServerDownKeepsTheBatchAndRetriesAfterAPause)
{
    createHistory();
    std::vector<QString> banner;
    HistoryWriter writer(registry, settings);
    // The callback collects the banner lines, so their number is the number of failed connect
    // attempts that were shown.
    writer.setBannerLine([&](const QString& l) { banner.push_back(l); });
    peer.stop();
    registry.LogQueue.append({1, "2026-12-13 10:00:00.000", "1", 0});
    registry.AlarmQueue.append({1, "2026-12-13 10:00:00.000", "1", "0", "5", "high", 2, 5, 0});
    EXPECT_EQ(writer.flushNow(), 0);
    EXPECT_EQ(registry.LogQueue.size(), 1u);
    EXPECT_EQ(registry.AlarmQueue.size(), 1u);
    ASSERT_EQ(banner.size(), 1u);
    // The banner names only host and database, and the log is checked separately for the password.
    EXPECT_EQ(banner[0], " MariaDB SQL Server Fail To Connecting to 127.0.0.1:DataLog");
    EXPECT_FALSE(logText().contains(peer.password())) << "the password never reaches the log";

    // The manual clock has not moved, so this call falls inside the pause.
    EXPECT_EQ(writer.flushNow(), 0);
    EXPECT_EQ(banner.size(), 1u) << "no new attempt before the pause is over";

    peer.start();
    // The pause is measured on the manual clock, so advancing exactly FirstPauseMs allows the next
    // attempt.
    clock.advanceMs(HistoryWriter::FirstPauseMs);
    EXPECT_EQ(writer.flushNow(), 2);
    EXPECT_TRUE(registry.LogQueue.empty());
    EXPECT_TRUE(registry.AlarmQueue.empty());
}

// The server restarts after a successful batch, which leaves the writer's open connection dead.
// The next batch reconnects at once instead of failing and pausing, so pausing() stays false and
// both rows are stored.
TEST_F(HistoryWriterTest, AServerRestartBetweenBatchesCostsNoPause)
{
    createHistory();
    HistoryWriter writer(registry, settings);
    registry.LogQueue.append({1, "2026-12-13 10:00:00.000", "1", 0});
    EXPECT_EQ(writer.flushNow(), 1);
    peer.stop();
    peer.start();
    registry.LogQueue.append({1, "2026-12-13 10:00:01.000", "2", 0});
    EXPECT_EQ(writer.flushNow(), 1) << "the stale connection is made anew at once";
    EXPECT_FALSE(writer.pausing());
    EXPECT_EQ(count("SELECT COUNT(*) FROM taglog"), 2);
}

TEST_F(HistoryWriterTest, TheQueueFullCountIsLoggedOncePerOutage)
{
    createHistory();
    VariableRegistry small;
    // A queue bounded at three rows: each append beyond three drops the oldest row.
    small.LogQueue = TagLogQueue(3);
    HistoryWriter writer(small, settings);
    peer.stop();
    // Ten rows at seconds 00 to 09 with the server down. Advancing MaxPauseMs after each flush
    // lets every round try again, while seven rows fall off the queue.
    for (int i = 0; i < 10; ++i) {
        small.LogQueue.append({1, QStringLiteral("2026-12-13 10:00:%1.000").arg(i, 2, 10, QChar('0')), "1", 0});
        writer.flushNow();
        clock.advanceMs(HistoryWriter::MaxPauseMs);
    }
    EXPECT_FALSE(logText().contains("History queue full")) << "not on every tick of the outage";
    peer.start();
    EXPECT_EQ(writer.flushNow(), 3);
    // Ten rows through a three-row queue drop 7. The count is told in one line when the server is
    // back, not once per dropped row or per failed round.
    EXPECT_EQ(logText().count("History queue full: 7 oldest rows dropped (taglog)"), 1);
    EXPECT_EQ(select("SELECT DATE_FORMAT(DataDateTime, '%s') FROM taglog ORDER BY DataDateTime"),
              (QList<QStringList>{{"07"}, {"08"}, {"09"}})) << "the newest rows are kept";
}

TEST_F(HistoryWriterTest, NewSettingsTakeEffectAtTheNextBatch)
{
    createHistory("First");
    createHistory("Second");
    // The writer is built on live, and the test changes live afterwards and expects the writer to
    // follow it.
    HistoryServerSettings live = settings;
    live.Database = "First";
    HistoryWriter writer(registry, live);
    registry.LogQueue.append({1, "2026-12-13 10:00:00.000", "1", 0});
    EXPECT_EQ(writer.flushNow(), 1);
    live.Database = "Second"; // the dialog closed with another database
    registry.LogQueue.append({1, "2026-12-13 10:00:01.000", "2", 0});
    // This batch goes to Second, so each database ends with one row.
    EXPECT_EQ(writer.flushNow(), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM First.taglog"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Second.taglog"), 1);
}

TEST_F(HistoryWriterTest, AMissingTableKeepsItsRowsQueuedWithOneLine)
{
    createHistory();
    peer.execAsRoot({"DROP TABLE DataLog.tagevent"});
    // With tagevent gone, the taglog row is still written while the event row stays queued, so
    // flushNow counts the 1 row that left a queue.
    HistoryWriter writer(registry, settings);
    registry.LogQueue.append({1, "2026-12-13 10:00:00.000", "1", 0});
    registry.EventQueue.append({"E", "2026-12-13 10:00:00", 1, "1", 0});
    EXPECT_EQ(writer.flushNow(), 1);
    EXPECT_TRUE(registry.LogQueue.empty()) << "Aria keeps the taglog row: it is written, not sent twice";
    EXPECT_EQ(count("SELECT COUNT(*) FROM taglog"), 1);
    EXPECT_EQ(registry.EventQueue.size(), 1u);
    // After the table's pause the retry fails again and returns 0, but adds no second "kept" line.
    clock.advanceMs(HistoryWriter::FirstPauseMs);
    EXPECT_EQ(writer.flushNow(), 0);
    EXPECT_EQ(logText().count("kept for a later try"), 1) << "one line per outage";
}

// One table in error (here a missing tagevent) pauses only its own rows:
// the other tables are written at every pump, not after the table's pause.
TEST_F(HistoryWriterTest, OneTableInErrorHoldsBackNoOtherTable)
{
    createHistory();
    peer.execAsRoot({"DROP TABLE DataLog.tagevent"});
    HistoryWriter writer(registry, settings);
    registry.EventQueue.append({"E", "2026-12-13 10:00:00", 1, "1", 0});
    // Each round queues 100 taglog rows at minute round and second i % 60, plus one alarm row at
    // second round.
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 100; ++i)
            registry.LogQueue.append({1, QStringLiteral("2026-12-13 10:%1:%2.000").arg(round, 2, 10, QChar('0')).arg(i % 60, 2, 10, QChar('0')), "1", 0});
        registry.AlarmQueue.append({1, QStringLiteral("2026-12-13 10:00:0%1.000").arg(round), "1", "0", "5", "high", 2, 5, 0});
        writer.flushNow();
        EXPECT_TRUE(registry.LogQueue.empty()) << "round " << round;
        EXPECT_TRUE(registry.AlarmQueue.empty()) << "round " << round;
        // tablePausing(2) stays true through every round while tagevent is missing, and pausing()
        // stays false. The table's pause is therefore kept apart from the server's.
        EXPECT_TRUE(writer.tablePausing(2));
        EXPECT_FALSE(writer.pausing()) << "the server is fine";
        clock.advanceMs(1000);
    }
    EXPECT_EQ(registry.EventQueue.size(), 1u);
    EXPECT_EQ(logText().count("History rows of tagevent kept for a later try"), 1);

    createHistory(); // the table is back (the dialog drops and makes every table)
    // Advancing MaxPauseMs lets the table's pause run out, so the next flush writes the event row
    // that waited through all five rounds.
    clock.advanceMs(HistoryWriter::MaxPauseMs);
    EXPECT_EQ(writer.flushNow(), 1);
    EXPECT_TRUE(registry.EventQueue.empty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM tagevent"), 1);
}

// Values the server stores changed (a number clipped to the column's range,
// a text cut to its column, characters outside latin1 as "?", a date it
// cannot hold as the zero date) are written and told once per table and
// kind in a run, not again after the server was away. Rounding to the
// column's decimals is what the column is for: no line.
TEST_F(HistoryWriterTest, ValuesTheServerChangesAreWrittenAndToldOncePerTableAndKindInARun)
{
    createHistory();
    HistoryWriter writer(registry, settings);
    // Each call queues five rows for one second of the clock. taglog gets 1e20 (clipped) and
    // 21.123456789 (only rounded). alarmlog gets a 300-character message. tagevent gets a name
    // outside latin1 with a 120-character value, and a row dated in year 10000.
    const auto produce = [&](int second) {
        const QString at = QStringLiteral("2026-12-13 10:00:%1").arg(second, 2, 10, QChar('0'));
        registry.LogQueue.append({1, at + ".000", "1e20", 0});
        registry.LogQueue.append({2, at + ".000", "21.123456789", 0});
        registry.AlarmQueue.append({1, at + ".000", "1.0000049", "0", "5", QString(300, 'm'), 2, 5, 0});
        registry.EventQueue.append({QStringLiteral("Pumpe \u4E2D"), at, 1, QString(120, 'v'), 0});
        registry.EventQueue.append({QStringLiteral("Clock"), "10000-01-01 00:00:00", 2, "x", 0});
    };
    produce(0);
    EXPECT_EQ(writer.flushNow(), 5);
    produce(1);
    EXPECT_EQ(writer.flushNow(), 5);
    // GROUP BY folds the two seconds into one row per value: 1e20 is stored as 9999999999.99999
    // and 21.123456789 as 21.12346.
    EXPECT_EQ(select("SELECT ID, CAST(DataValue AS CHAR) FROM taglog GROUP BY ID, DataValue"),
              (QList<QStringList>{{"1", "9999999999.99999"}, {"2", "21.12346"}}));
    // 1.0000049 rounds to 1.00000, and the 300-character message is cut to 255.
    EXPECT_EQ(select("SELECT DISTINCT CAST(DataValue AS CHAR), LENGTH(AlarmMessage) FROM alarmlog"),
              (QList<QStringList>{{"1.00000", "255"}}));
    // The character outside latin1 becomes ?, the 120-character value keeps 100, and year 10000
    // becomes the zero date while the rest of that row is kept.
    EXPECT_EQ(select("SELECT DISTINCT ID, EventName, LENGTH(DataValue), CAST(DataDateTime AS CHAR) FROM tagevent "
                     "ORDER BY ID, DataDateTime"),
              (QList<QStringList>{{"1", "Pumpe ?", "100", "2026-12-13 10:00:00.000000"},
                                  {"1", "Pumpe ?", "100", "2026-12-13 10:00:01.000000"},
                                  {"2", "Clock", "1", "0000-00-00 00:00:00.000000"}}));

    // after an outage the same changes are not told again
    peer.stop();
    // These rows meet the outage: the flush fails and keeps them, and after the pause with the
    // server back all five are written without new lines.
    produce(2);
    writer.flushNow();
    peer.start();
    clock.advanceMs(HistoryWriter::FirstPauseMs);
    EXPECT_EQ(writer.flushNow(), 5);

    const QString log = logText();
    struct Line {
        const char* text;
        int count;
    };
    // A count of 1 is expected for each change that happened and 0 for kinds that did not, such as
    // cut texts in taglog or clipped numbers in alarmlog. The DataDateTime note must appear only
    // on the dates line, not on the cut-text line.
    for (const Line& l : {Line{"History taglog: numbers outside the column's range were clipped by the server", 1},
                          Line{"History alarmlog: texts longer than the column were cut by the server", 1},
                          Line{"History tagevent: texts longer than the column were cut by the server", 1},
                          Line{"History tagevent: characters outside latin1 were stored as \"?\" by the server", 1},
                          Line{"History tagevent: dates it cannot hold were stored as 0000-00-00 by the server "
                               "(Data truncated for column 'DataDateTime'", 1},
                          Line{"History taglog: texts", 0},
                          Line{"History alarmlog: numbers", 0},
                          Line{"History tagevent: texts longer than the column were cut by the server "
                               "(Data truncated for column 'DataDateTime'", 0},
                          Line{"refused", 0}})
        EXPECT_EQ(log.count(QLatin1String(l.text)), l.count) << l.text << "\n" << qPrintable(log);
}

// The connection is lost and made again without a word from Qt (no
// "still in use", no statement handle that cannot be freed), and the file
// log tells when the server was connected, lost and back.
TEST_F(HistoryWriterTest, ALostConnectionIsToldInTheFileLogAndQuietOtherwise)
{
    // These are static because a lambda used as a QtMessageHandler must have no captures. The
    // mutex guards the list because Qt messages can come from any thread.
    static std::mutex mutex;
    static QStringList warnings;
    // Cleared because the statics outlive a single run of the test.
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        std::lock_guard lock(mutex);
        warnings << m;
    });
    createHistory();
    {
        HistoryWriter writer(registry, settings);
        int second = 0;
        const auto row = [&] {
            registry.LogQueue.append({1, QStringLiteral("2026-12-13 10:00:%1.000").arg(second++, 2, 10, QChar('0')), "1", 0});
        };
        row();
        EXPECT_EQ(writer.flushNow(), 1);
        peer.stop(); // between batches: the next one finds its connection gone
        peer.start();
        row();
        EXPECT_EQ(writer.flushNow(), 1);
        peer.stop(); // and now for a while
        row();
        // First failed batch of the outage: the file log gets its "lost" line here.
        EXPECT_EQ(writer.flushNow(), 0);
        row();
        clock.advanceMs(HistoryWriter::FirstPauseMs);
        // The retry after FirstPauseMs still fails, with no second "lost" line.
        EXPECT_EQ(writer.flushNow(), 0);
        peer.start();
        clock.advanceMs(HistoryWriter::MaxPauseMs);
        // Advancing MaxPauseMs lets the pause run out, so this flush reconnects and writes the
        // rows of seconds 02 and 03.
        EXPECT_EQ(writer.flushNow(), 2);
        EXPECT_EQ(count("SELECT COUNT(*) FROM taglog"), 4);
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.filter("still in use").isEmpty()) << qPrintable(warnings.join('\n'));
    EXPECT_TRUE(warnings.filter("statement handle").isEmpty()) << qPrintable(warnings.join('\n'));

    // The trailing space lets "connected", "lost: …" and "back" be checked against one prefix
    // carrying host and port.
    const QString server = QStringLiteral("History server 127.0.0.1:%1 ").arg(peer.port());
    QStringList lines;
    for (const QString& l : logText().split('\n'))
        if (l.contains("History server")) lines << l.mid(l.indexOf("History server"));
    // Exactly three lines: the quick restart between the first two batches is not told, only the
    // first connection, the outage and the return.
    ASSERT_EQ(lines.size(), 3) << qPrintable(lines.join('\n'));
    EXPECT_EQ(lines[0], server + "connected");
    EXPECT_TRUE(lines[1].startsWith(server + "lost: ")) << qPrintable(lines[1]);
    EXPECT_EQ(lines[2], server + "back");
}

TEST_F(HistoryWriterTest, RowsDroppedAtTheBoundWhileABatchIsInFlightAreNotRemovedTwice)
{
    createHistory();
    VariableRegistry small;
    small.LogQueue = TagLogQueue(3);
    HistoryWriter writer(small, settings);
    for (int i = 0; i < 3; ++i) small.LogQueue.append({1, QStringLiteral("2026-12-13 10:00:0%1.000").arg(i), "1", 0});
    // pump hands rows 0..2 to a batch and returns before the batch is done, so it counts 0.
    EXPECT_EQ(writer.pump(), 0); // batch of rows 0..2 in flight
    small.LogQueue.append({1, "2026-12-13 10:00:03.000", "1", 0}); // drops row 0
    small.LogQueue.append({1, "2026-12-13 10:00:04.000", "1", 0}); // drops row 1
    ASSERT_TRUE(writer.waitIdle());
    // This pump collects the finished batch: it reports 3 written but removes only row 2, because
    // rows 0 and 1 already left at the bound. Removing three would also drop rows 3 and 4.
    EXPECT_EQ(writer.pump(), 3);
    ASSERT_EQ(small.LogQueue.size(), 2u) << "only row 2 of the batch was still queued";
    EXPECT_EQ(small.LogQueue.rows()[0].DataDateTime, "2026-12-13 10:00:03.000");
    writer.flushNow();
    // 3 rows from the batch plus rows 3 and 4 make 5.
    EXPECT_EQ(count("SELECT COUNT(*) FROM taglog"), 5);
}

TEST_F(HistoryWriterTest, TimerCountsFourTicksThenSwitchesTo80msThenWorks)
{
    createHistory();
    HistoryLogger logger(registry, settings);
    // The logger reports its warm-up count through the timer's tag.
    MarkedTimer timer("TimerLog", HistoryLogger::StartInterval, MarkedTimer::Kind::Paced);
    timer.setTag(tag::Running);
    timer.setEnabled(true);
    registry.reset("anonymous");
    const int v = registry.appendBoth("Level", "5", "");
    // One schedule, for taglog ID 3, taking the value of variable v; the row read back below is ID
    // 3 with 5.00000.
    registry.LogSchedules.push_back({3, "0", {}, clock.monotonicMs(), v});
    // ValuesProduced is still false, so this tick counts nothing.
    logger.tick(timer);
    EXPECT_EQ(timer.tag(), 0) << "no count before values were produced";
    registry.ValuesProduced = true;
    for (int i = 1; i <= 4; ++i) {
        logger.tick(timer);
        EXPECT_EQ(timer.tag(), i);
    }
    // The fifth counting tick only moves the interval to WorkingInterval.
    logger.tick(timer);
    EXPECT_EQ(timer.interval(), HistoryLogger::WorkingInterval);
    EXPECT_TRUE(registry.LogQueue.empty()) << "the fifth tick only switches the interval";
    logger.tick(timer);
    EXPECT_EQ(registry.LogQueue.size(), 1u);
    logger.writer().flushNow();
    EXPECT_EQ(select("SELECT ID, CAST(DataValue AS CHAR) FROM taglog"), (QList<QStringList>{{"3", "5.00000"}}));

    timer.setTag(tag::Stopped);
    // While the tag is tag::Stopped, a tick logs nothing.
    logger.tick(timer);
    EXPECT_TRUE(registry.LogQueue.empty());
    timer.setTag(tag::Running); // a new start warms up again
    // Restoring StartInterval together with the running tag makes the next tick count from 1
    // again.
    timer.setInterval(HistoryLogger::StartInterval);
    logger.tick(timer);
    EXPECT_EQ(timer.tag(), 1);

    // The flush does not wait for the timer: rows that wait (here those of
    // a program whose logger never started) are sent all the same.
    HistoryLogger idle(registry, settings);
    registry.AlarmQueue.append({3, "2026-12-13 10:00:00.000", "1", "0", "5", "high", 2, 5, 0});
    registry.EventQueue.append({"E", "2026-12-13 10:00:00", 3, "1", 0});
    // As with pump above, the first flush hands the rows to a batch. The second, after waitIdle,
    // takes them off the queues.
    idle.flush();
    ASSERT_TRUE(idle.writer().waitIdle());
    idle.flush();
    EXPECT_TRUE(registry.AlarmQueue.empty());
    EXPECT_TRUE(registry.EventQueue.empty());
}

// Logging on every working tick (one taglog row per tick, an alarm row every
// tenth tick) with the ticks paced in real time, as the program runs them.
class LoggingRun {
public:
    // Starts past warm-up: the timer is built at WorkingInterval with tag 4, the count reached
    // after four counting ticks. t is unused.
    LoggingRun(HistoryWriterTest& t, VariableRegistry& r, ManualClock& clock, const HistoryServerSettings& s)
        : m_r(r), m_clock(clock), logger(r, s)
    {
        (void)t;
        timer.setTag(4);
        r.reset("anonymous");
        r.ValuesProduced = true;
        m_value = r.appendBoth("Level", "1", "");
        r.LogSchedules.push_back({3, "0", {}, clock.monotonicMs(), m_value});
    }
    void tickFor(qint64 realMs)
    {
        QElapsedTimer run;
        run.start();
        while (run.elapsed() < realMs) {
            // Each tick stores a new value, the elapsed real milliseconds, into the logged
            // variable.
            m_r.store(m_value, QString::number(run.elapsed()));
            // Every tenth tick adds an alarm whose message is its serial number, so the number of
            // distinct messages in alarmlog must equal alarms.
            if (++m_ticks % 10 == 0)
                m_r.AlarmQueue.append({3, "2026-12-13 10:00:00.000", "1", "0", "5", QString::number(++alarms), 2, 5, 0});
            QElapsedTimer one;
            one.start();
            // Only the tick itself is timed into slowest, which the check below holds under 50 ms.
            logger.tick(timer);
            slowest = std::max(slowest, one.elapsed());
            // The manual clock and real time advance by 80 ms together, so schedules and pauses
            // move at the pace the real thread runs.
            m_clock.advanceMs(80);
            QThread::msleep(80);
        }
    }
    // Lets the pause run out quickly and writes what waits.
    void drain()
    {
        QElapsedTimer drain;
        drain.start();
        while ((!m_r.LogQueue.empty() || !m_r.AlarmQueue.empty() || logger.writer().busy()) && drain.elapsed() < 60000) {
            logger.flush();
            m_clock.advanceMs(1000);
            QThread::msleep(20);
        }
    }
    // After drain the queue is empty, and its front position is taken as the number of taglog rows
    // produced.
    int logged() const { return int(m_r.LogQueue.frontPosition()); }

    int alarms = 0;
    qint64 slowest = 0;
    MarkedTimer timer{"TimerLog", HistoryLogger::WorkingInterval, MarkedTimer::Kind::Paced};

private:
    VariableRegistry& m_r;
    ManualClock& m_clock;
    int m_value = -1;
    int m_ticks = 0;

public:
    // Declared last, so it is constructed after the other members and destroyed first.
    HistoryLogger logger;
};

// Every row produced arrives once, and no tick waited on the server.
#define EXPECT_EVERY_ROW_ONCE(run)                                                                         \
    do {                                                                                                   \
        EXPECT_TRUE(registry.LogQueue.empty());                                                            \
        EXPECT_TRUE(registry.AlarmQueue.empty());                                                          \
        EXPECT_EQ(count("SELECT COUNT(*) FROM taglog"), (run).logged());                                   \
        EXPECT_EQ(count("SELECT COUNT(DISTINCT DataDateTime) FROM taglog"), (run).logged());               \
        EXPECT_EQ(count("SELECT COUNT(*) FROM alarmlog"), (run).alarms);                                   \
        EXPECT_EQ(count("SELECT COUNT(DISTINCT AlarmMessage) FROM alarmlog"), (run).alarms);               \
        EXPECT_EQ(int((run).logger.writer().rowsWritten()), (run).logged() + (run).alarms);                \
        EXPECT_LT((run).slowest, 50) << "a tick never waits on the server";                                \
    } while (false)

// The server stops for 20 s while values are logged on every working tick
// and starts again on the same port.
TEST_F(HistoryWriterTest, ATwentySecondOutageLosesNothingAndDuplicatesNothing)
{
    createHistory();
    LoggingRun run(*this, registry, clock, settings);
    run.tickFor(3000);
    peer.stop();
    // About 20 s of ticks at a little over 80 ms each, with the server gone, leave some 250 rows
    // waiting, hence more than 200.
    run.tickFor(20000);
    EXPECT_GT(registry.LogQueue.size(), 200u) << "rows wait in the queue";
    peer.start();
    run.drain();
    EXPECT_EVERY_ROW_ONCE(run);
    // 23 s of ticks at 80 ms of sleep each allow at most about 287 rows, so more than 250 shows
    // the ticks kept their pace.
    EXPECT_GT(run.logged(), 250);
    const QString log = logText();
    // At most one banner line and one kept line for the whole outage, and no refused row, which a
    // row sent twice would have caused.
    EXPECT_LE(log.count("Fail To Connecting"), 1) << qPrintable(log);
    EXPECT_LE(log.count("kept for a later try"), 1) << qPrintable(log);
    EXPECT_FALSE(log.contains("refused")) << qPrintable(log);
}

// A backup holds FLUSH TABLES WITH READ LOCK for 8 s while the server is up:
// the writer's statements give up waiting, the batches stay queued and are
// written after the lock is gone.
TEST_F(HistoryWriterTest, AReadLockOfABackupNeverBlocksATick)
{
    createHistory();
    LoggingRun run(*this, registry, clock, settings);
    run.tickFor(1000);
    {
        // A second connection under its own name plays the backup; applyTo gives it the peer's
        // connection settings for DataLog.
        QSqlDatabase lock = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("backup"));
        peer.applyTo(lock, QStringLiteral("DataLog"));
        ASSERT_TRUE(lock.open());
        QSqlQuery q(lock);
        ASSERT_TRUE(q.exec(QStringLiteral("FLUSH TABLES WITH READ LOCK"))) << q.lastError().text().toStdString();
        // Eight seconds under the lock are about 100 ticks, so more than 50 rows wait.
        run.tickFor(8000);
        EXPECT_GT(registry.LogQueue.size(), 50u) << "rows wait in the queue";
        q.exec(QStringLiteral("UNLOCK TABLES"));
        lock.close();
    }
    // The QSqlDatabase and QSqlQuery objects lived in the block above, so none is left when the
    // connection is removed, as Qt requires.
    QSqlDatabase::removeDatabase(QStringLiteral("backup"));
    run.drain();
    EXPECT_EVERY_ROW_ONCE(run);
    const QString log = logText();
    // One kept line for taglog over the whole lock; alarmlog, with a row only every tenth tick,
    // may have none.
    EXPECT_EQ(log.count("History rows of taglog kept for a later try"), 1) << qPrintable(log);
    EXPECT_LE(log.count("History rows of alarmlog kept for a later try"), 1) << qPrintable(log);
    EXPECT_FALSE(log.contains("refused")) << qPrintable(log);
}

// An hour of working ticks with a manual clock: every schedule form writes
// its rows, and the views read them back with the variables' names.
TEST_F(HistoryWriterTest, ScheduledRowsReadBackThroughTheViewsWithTheirNames)
{
    createHistory();
    {
        // The names go through their own connection, which is closed and removed before the
        // logging starts.
        QSqlDatabase db = HistoryConnection::configure(QStringLiteral("names"), settings);
        ASSERT_TRUE(db.open());
        const char* names[] = {"Half past", "Quarters", "Every 5 s", "On change", "Source minute", "Half past eight", "Paused"};
        for (int id = 1; id <= 7; ++id) ASSERT_TRUE(history::WriteTagItem(db, id, QString::fromLatin1(names[id - 1])));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("names"));

    // The manual clock starts at 08:00, so the hour of ticks runs to 09:00.
    clock.setNow(toDayCount(QDate(2026, 12, 13), QTime(8, 0)));
    registry.reset("anonymous");
    registry.ValuesProduced = true;
    const int level = registry.appendBoth("Level", "1", "");
    const int source = registry.appendBoth("Stamp", "2026-12-13 07:00:00", "");
    const char* forms[] = {":30", "=15", "5000", "", "60000@Stamp", "08:30", "*"};
    // IDs 1 to 7 get the seven forms in order, all reading level.
    for (int id = 1; id <= 7; ++id) registry.LogSchedules.push_back({id, forms[id - 1], {}, clock.monotonicMs(), level});

    HistoryLogger logger(registry, settings);
    MarkedTimer timer("TimerLog", HistoryLogger::WorkingInterval, MarkedTimer::Kind::Paced);
    timer.setTag(4);
    for (int s = 0; s < 3600; ++s) {
        // level is set to s at s = 300, 900, 1500, 2100, 2700 and 3300.
        if (s % 600 == 300) registry.store(level, QString::number(s)); // six changes
        // Stamp moves once, from 07:00 to 07:01, at s = 1000.
        if (s == 1000) registry.store(source, "2026-12-13 07:01:00");
        logger.tick(timer);
        clock.advanceMs(1000);
    }
    logger.writer().flushNow();
    EXPECT_TRUE(registry.LogQueue.empty());
    // Paused (ID 7) writes nothing and is absent from the list; On change gets 7, one more than
    // the six stores.
    EXPECT_EQ(select("SELECT tagitem.ItemName, COUNT(*) FROM viewitemlog v JOIN tagitem ON tagitem.ID = v.ID "
                     "GROUP BY tagitem.ID ORDER BY tagitem.ID"),
              (QList<QStringList>{{"Half past", "1"},
                                  {"Quarters", "4"},
                                  {"Every 5 s", "719"},
                                  {"On change", "7"},
                                  {"Source minute", "2"},
                                  {"Half past eight", "1"}}));
    // ID 1 writes at 08:30, that is s = 1800, when the last store had been 1500 at s = 1500.
    EXPECT_EQ(select("SELECT DATE_FORMAT(Tanggal, '%Y-%m-%d %H:%i:%s'), CAST(DataValue AS CHAR) FROM viewitemlog WHERE ID = 1"),
              (QList<QStringList>{{"2026-12-13 08:30:00", "1500.00000"}}));
    // The last On change row holds 3300, the store made at s = 3300.
    EXPECT_EQ(select("SELECT ID, CAST(DataValue AS CHAR) FROM viewlastlog WHERE ID = 4"),
              (QList<QStringList>{{"4", "3300.00000"}}));
    EXPECT_EQ(select("SELECT ID, TotRec FROM viewsummary WHERE ID = 2"), (QList<QStringList>{{"2", "4"}}));
}

// A program that ended while kept rows were on their way left them marked in
// its spool file: the next start looks them up before it sends them again.
// Rows that arrived are not written twice; rows that did not are not lost.
TEST_F(HistoryWriterTest, KeptRowsThatMayHaveArrivedAreLookedUpBeforeTheyAreSentAgain)
{
    createHistory();
    for (bool arrived : {true, false}) {
        SCOPED_TRACE(arrived ? "arrived" : "not arrived");
        peer.execAsRoot({"DELETE FROM DataLog.alarmlog", "DELETE FROM DataLog.tagevent", "DELETE FROM DataLog.taglog"});
        // An earlier row makes before a real LogID, and only rows after it are checked below.
        peer.execAsRoot({"INSERT INTO DataLog.alarmlog (ID, AlarmDateTime, DataValue, AlarmMessage, AlarmFlag, AlarmPriority) "
                         "VALUES (1, '2026-12-13 09:00:00', 1, 'earlier', 2, 4)"});
        const qint64 before = select("SELECT MAX(LogID) FROM alarmlog").value(0).value(0).toLongLong();
        HistorySpool left;
        // Two identical Level high rows and one Level low row. One stored copy must still leave
        // the other to send, so arrival is matched by count, not by presence.
        left.alarm = {{1, "2026-12-13 10:00:00.250", "91", "20", "80", "Level high", 2, 4, 0},
                      {1, "2026-12-13 10:00:00.250", "91", "20", "80", "Level high", 2, 4, 0},
                      {1, "2026-12-13 10:00:01.500", "10", "20", "80", "Level low", 1, 4, 0}};
        left.event = {{"Fill", "2026-12-13 10:00:02", 3, "on", 0}};
        left.tag = {{1, "2026-12-13 10:00:03.000", "5", 0}};
        // The entry holds 3, the number of alarm rows in left, and before, the largest LogID ahead
        // of them.
        left.mayHaveArrived[1] = {3, before};
        if (arrived) // the statement of the ended program, with one row of the two alike
            peer.execAsRoot({"INSERT INTO DataLog.alarmlog (ID, AlarmDateTime, DataValue, LowLimit, HighLimit, AlarmMessage, "
                             "AlarmFlag, AlarmPriority) VALUES (1, '2026-12-13 10:00:00.250', 91, 20, 80, 'Level high', 2, 4)"});
        const QString file = HistorySpool::fileIn(logDir.path());
        ASSERT_TRUE(HistorySpool::save(file, left, nullptr));

        VariableRegistry fresh;
        // Given the spool file, the logger queues its rows when it is constructed.
        HistoryLogger logger(fresh, settings, file);
        EXPECT_EQ(fresh.AlarmQueue.size(), 3u) << "queued at the start";
        // Five rows leave the queues in both rounds. alarmlog ends with the same three rows after
        // before, whether one Level high had already arrived or not.
        EXPECT_EQ(logger.writer().flushNow(), 5);
        EXPECT_FALSE(QFile::exists(file));
        EXPECT_EQ(select("SELECT AlarmMessage, CAST(AlarmDateTime AS CHAR) FROM alarmlog WHERE LogID > " + QString::number(before)
                         + " ORDER BY LogID"),
                  (QList<QStringList>{{"Level high", "2026-12-13 10:00:00.250000"},
                                      {"Level high", "2026-12-13 10:00:00.250000"},
                                      {"Level low", "2026-12-13 10:00:01.500000"}}));
        EXPECT_EQ(count("SELECT COUNT(*) FROM tagevent"), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM taglog"), 1);
    }
    // One line per round, 5 of 5 in both, whether the lookup found a row already stored or not.
    EXPECT_EQ(logText().count("History rows kept at the last end written: 5 of 5"), 2) << qPrintable(logText());
}

// A spool file that cannot be read is put aside, never written over nor
// read as rows, and the file log says where it is; a second one does not
// take the place of the first.
TEST_F(HistoryWriterTest, AnUnreadableSpoolFileIsKeptAsideAndTold)
{
    const QString file = HistorySpool::fileIn(logDir.path());
    // The first text breaks off inside the JSON; the second parses, but its alarmlog row holds
    // only two values.
    const QByteArray texts[] = {QByteArray("{\"taglog\":[[1,\"2026-12-13"), QByteArray("{\"alarmlog\":[[1,2]]}")};
    // The second file gets the .2 name because the first aside is still in place.
    const QString asides[] = {file + ".unreadable", file + ".unreadable.2"};
    for (const QByteArray& text : texts) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        VariableRegistry fresh;
        HistoryLogger logger(fresh, settings, file);
        logger.flush();
        EXPECT_TRUE(fresh.LogQueue.empty() && fresh.AlarmQueue.empty());
        // The file is moved aside, so a later start neither reads it again nor writes over it.
        EXPECT_FALSE(QFile::exists(file));
    }
    for (int i = 0; i < 2; ++i) {
        QFile aside(asides[i]);
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly)) << qPrintable(asides[i]);
        // Each aside holds exactly the bytes that were written.
        EXPECT_EQ(aside.readAll(), texts[i]);
    }
    EXPECT_EQ(logText().count("History rows kept at the last end cannot be read ("), 2) << qPrintable(logText());
}
