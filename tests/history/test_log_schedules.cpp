// The schedule pass with a manual clock: which forms write when.
#include "history/LogSchedulePass.h"
#include "platform/Clock.h"
#include "platform/FileLog.h"
#include "text/DayCount.h"
#include "peers/TempDir.h"

#include <QFile>
#include <QTime>
#include <gtest/gtest.h>

using namespace qr;

namespace {

class LogScheduleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock.setNow(toDayCount(QDate(2026, 12, 13), QTime(8, 0)));
        Clock::install(&clock);
        r.reset(QStringLiteral("anonymous"));
        value = r.appendBoth(QStringLiteral("Level"), QStringLiteral("12.5"), {});
        source = r.appendBoth(QStringLiteral("Stamp"), QStringLiteral("2026-12-13 07:00:00"), {});
    }
    void TearDown() override
    {
        Clock::install(nullptr);
        FileLog::close();
    }

    void schedule(const QString& text)
    {
        LogSchedule s;
        s.ID = 7;
        s.Schedule = text;
        s.LastLogTick = clock.monotonicMs();
        s.ValueIndex = value;
        r.LogSchedules.push_back(s);
    }
    // Runs a working tick every stepMs for durationMs; returns the rows.
    int run(qint64 durationMs, qint64 stepMs, const std::function<void(qint64)>& each = {})
    {
        int rows = 0;
        for (qint64 t = 0; t < durationMs; t += stepMs) {
            if (each) each(t);
            rows += RunLogSchedules(r);
            clock.advanceMs(stepMs);
        }
        return rows;
    }

    ManualClock clock;
    VariableRegistry r;
    int value = -1;
    int source = -1;
};

constexpr qint64 Second = 1000;
constexpr qint64 Minute = 60 * Second;
constexpr qint64 Hour = 60 * Minute;

} // namespace

TEST_F(LogScheduleTest, EachFormWritesAtItsTimes)
{
    struct Case {
        const char* schedule;
        qint64 duration;
        qint64 step;
        int rows;
    } cases[] = {
        {":30", 3 * Hour, Second, 3},          // 08:30, 09:30, 10:30
        {" :30 ", 3 * Hour, Second, 3},        // trimmed
        {"08:30", 3 * Hour, Second, 1},        // once a day
        {"=15", Hour, Second, 4},              // minutes 0, 15, 30, 45
        {"=60", 3 * Hour, Second, 3},          // every full hour, not only the first
        {"5000", Minute, 100, 11},             // every 5 s after the rebuild
        {"0", Second, 100, 10},                // every working tick
        {"*5000", Minute, 100, 0},             // paused
        {"MQ", Minute, 100, 0},                // logged by its producer
        {"1:2:3:4", Hour, Second, 0},          // a colon text of another length
        {"8:30", 3 * Hour, Second, 0},         // four characters: never
        {"", Minute, 100, 1},                  // on change: the first value only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.schedule);
        SetUp();
        schedule(QString::fromLatin1(c.schedule));
        EXPECT_EQ(run(c.duration, c.step), c.rows);
        const std::deque<TagLogRow>& rows = r.LogQueue.rows();
        for (const TagLogRow& row : rows) {
            EXPECT_EQ(row.ID, 7);
            EXPECT_EQ(row.DataValue, "12.5");
        }
        r.LogQueue.removeFirst(rows.size());
        r.LogSchedules.clear();
    }
}

TEST_F(LogScheduleTest, RowsCarryTheClockTimeAndTheTrimmedValue)
{
    clock.setNow(toDayCount(QDate(2026, 12, 13), QTime(8, 29, 59, 950)));
    r.store(value, QStringLiteral("  42 "));
    schedule(QStringLiteral(":30@Stamp"));
    r.store(source, QStringLiteral("2026-12-13 09:30:10"));
    ASSERT_EQ(RunLogSchedules(r), 1) << "the source's minute decides";
    EXPECT_EQ(r.LogQueue.rows()[0].DataDateTime, "2026-12-13 08:29:59.950") << "the row carries the clock";
    EXPECT_EQ(r.LogQueue.rows()[0].DataValue, "42");
    EXPECT_EQ(RunLogSchedules(r), 0) << "once per occurrence";
}

TEST_F(LogScheduleTest, BlankScheduleWritesAtEveryChangeOfTheValue)
{
    schedule(QString());
    r.store(value, QString());
    EXPECT_EQ(RunLogSchedules(r), 0) << "an empty value at the start writes nothing";
    const QString longText(300, u'a');
    const QString values[] = {"1", "1", "2", "2", "1", "x", longText, longText, longText + "b"};
    int rows = 0;
    for (const QString& v : values) {
        r.store(value, v);
        rows += RunLogSchedules(r);
    }
    EXPECT_EQ(rows, 5) << "a long value is compared in its cut form, so it is not logged again on every tick";
}

TEST_F(LogScheduleTest, TimeSourceSchedulesFollowTheSourceAndFallBackToTheClock)
{
    // interval of one minute with a source: at most once a minute and only
    // when the source time moved
    schedule(QStringLiteral("60000@Stamp"));
    int rows = run(5 * Minute, Second, [&](qint64 t) {
        if (t == 90 * Second) r.store(source, QStringLiteral("2026-12-13 07:01:00"));
        if (t == 100 * Second) r.store(source, QStringLiteral("2026-12-13 07:02:00"));
    });
    EXPECT_EQ(rows, 2); // at 60 s (first interval, new marker) and at 120 s (source moved)
    r.LogSchedules.clear();

    // blank with a source: at every change of the source time
    schedule(QStringLiteral("@Stamp"));
    rows = run(10 * Second, Second, [&](qint64 t) {
        if (t == 5 * Second) r.store(source, QStringLiteral("2026-12-13 07:00:05"));
    });
    EXPECT_EQ(rows, 2);
    r.LogSchedules.clear();

    // a source that is no date-time, or no variable: the clock, which moves
    // every second
    const char* texts[] = {"@Level", "@NoSuchVariable"};
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        r.store(value, QStringLiteral("not a date"));
        schedule(QString::fromLatin1(t));
        EXPECT_EQ(run(10 * Second, 500), 10);
        r.LogSchedules.clear();
    }
}

TEST_F(LogScheduleTest, ANumberThatDoesNotReadWritesNoRowAndOneLine)
{
    test::TempDir dir(QStringLiteral("history-log"));
    FileLog::open(dir.path(), QStringLiteral("quantrove"));
    for (const char* t : {"=abc", "=0", "12a", "-5", "1e3"}) schedule(QString::fromLatin1(t));
    EXPECT_EQ(run(Hour, 10 * Second), 0);
    QFile log(FileLog::path());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_EQ(text.count(QStringLiteral("holds no number")), 5) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("History schedule \"=abc\" of variable 7 holds no number")));
}
