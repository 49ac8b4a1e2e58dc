// History flush rows/s beside the mariadb client's multi-row INSERTs of the
// same rows on the same throwaway server (goal: at least 0.5x), and one
// schedule pass over 10,000 scheduled variables with nothing due and with
// all due (goal: nothing due under 1 ms).
#include "BenchGoals.h"
#include "history/HistorySetup.h"
#include "history/HistoryWriter.h"
#include "history/LogSchedulePass.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "text/DayCount.h"
#include "peers/MariaDbPeer.h"
#include "peers/TempDir.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTime>
#include <benchmark/benchmark.h>
#include <memory>

using namespace qr;

namespace {

// Each flush iteration queues this many rows, 400 for each of the 100 IDs; spaced 7 ms apart by
// stamp(), they span 280,000 ms of the one day.
constexpr int FlushRows = 40000;

// Started on first use by serverSettings() and shared by both insert benchmarks; main resets it
// once the benchmarks have run.
std::unique_ptr<test::MariaDbPeer> g_peer;

HistoryServerSettings serverSettings()
{
    // The first call starts the server and creates the DataLog database. g_peer is set before the
    // inner call, so that call skips this block and only returns the settings. A failed creation
    // throws, and main catches it.
    if (!g_peer) {
        g_peer = std::make_unique<test::MariaDbPeer>();
        HistoryServerSettings s = serverSettings();
        ScriptedDialogs boxes;
        if (!history::CreateDatabase(s, boxes)) throw std::runtime_error("history database not created");
    }
    HistoryServerSettings s;
    s.Server = g_peer->host();
    s.Port = g_peer->port();
    s.User = g_peer->user();
    s.Password = g_peer->password();
    s.Database = QStringLiteral("DataLog");
    s.ConnectionTimeOut = 15;
    return s;
}

QString stamp(int i)
{
    // Row i is stamped i*7 ms after midnight: i = 3 gives 00:00:00.021, and the last of 40,000
    // rows, i = 39,999, gives 00:04:39.993.
    const QTime t = QTime(0, 0).addMSecs(i * 7);
    return QStringLiteral("2026-12-13 ") + t.toString(QStringLiteral("hh:mm:ss.zzz"));
}

// Cycles through 1,000 values: i = 1234 gives 234.25.
QString valueText(int i) { return QString::number(i % 1000) + QStringLiteral(".25"); }

// Called with timing paused before every iteration, so each flush and each client load starts on
// an empty table and the row count check is exact.
void emptyTaglog() { g_peer->execAsRoot({QStringLiteral("TRUNCATE TABLE DataLog.taglog")}); }

int taglogRows()
{
    int n = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("count"));
        g_peer->applyTo(db, QStringLiteral("DataLog"));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT COUNT(*) FROM taglog")) && q.next()) n = q.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("count"));
    return n;
}

void BM_HistoryFlush(benchmark::State& state)
{
    const HistoryServerSettings s = serverSettings();
    VariableRegistry r;
    HistoryWriter writer(r, s);
    for (auto _ : state) {
        state.PauseTiming();
        emptyTaglog();
        // IDs run from 1 to 100. The queue is filled outside the timed part.
        for (int i = 0; i < FlushRows; ++i) r.LogQueue.append({i % 100 + 1, stamp(i), valueText(i), 0});
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        // Only the flush is timed by hand. Under UseManualTime the library takes SetIterationTime
        // in place of its own clock.
        const int written = writer.flushNow(120000);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        // Both the writer's count and the table's count must match, so a flush that reports rows
        // it did not store still fails.
        if (written != FlushRows || taglogRows() != FlushRows) state.SkipWithError("not every row was written");
    }
    // An iteration-invariant rate multiplies 40,000 by the iteration count and divides by the
    // summed manual time, giving rows per second.
    state.counters["rows/s"] = benchmark::Counter(double(FlushRows), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_HistoryFlush)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The same rows through the mariadb client: one file of 1,000-row INSERTs.
void BM_MariadbClientInsert(benchmark::State& state)
{
    const HistoryServerSettings s = serverSettings();
    test::TempDir dir(QStringLiteral("bench-history"));
    const QString path = dir.file(QStringLiteral("rows.sql"));
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        QString sql;
        for (int i = 0; i < FlushRows; ++i) {
            // Every 1,000th row opens a new INSERT, so 40,000 rows make 40 statements.
            if (i % 1000 == 0) sql += QStringLiteral("INSERT INTO taglog (ID,DataDateTime,DataValue,PostToServer) VALUES ");
            sql += QStringLiteral("(%1,'%2',%3,0)").arg(i % 100 + 1).arg(stamp(i), valueText(i));
            // Rows 999, 1999 and so on, and the last row, close a statement with a semicolon; all
            // other rows are followed by a comma.
            sql += (i % 1000 == 999 || i == FlushRows - 1) ? QStringLiteral(";\n") : QStringLiteral(",");
        }
        f.write(sql.toUtf8());
    }
    for (auto _ : state) {
        state.PauseTiming();
        emptyTaglog();
        // The client is set up with timing paused. Its start, its reading of the file and the
        // server's work up to the client's exit are what gets timed.
        QProcess client;
        client.setStandardInputFile(path);
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        client.start(QStringLiteral("mariadb"), {QStringLiteral("--host=") + s.Server, QStringLiteral("--port=%1").arg(s.Port),
                                                 QStringLiteral("--user=") + s.User, QStringLiteral("--password=") + s.Password,
                                                 s.Database});
        // Waits up to 120 s. A timeout or a nonzero exit counts as failure, and the client's error
        // output becomes the skip message.
        const bool ok = client.waitForFinished(120000) && client.exitCode() == 0;
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        if (!ok || taglogRows() != FlushRows) state.SkipWithError(client.readAllStandardError().constData());
    }
    state.counters["rows/s"] = benchmark::Counter(double(FlushRows), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MariadbClientInsert)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// 10,000 scheduled variables of mixed forms.
struct Schedules {
    ManualClock clock;
    VariableRegistry r;
    static constexpr int Count = 10000;

    explicit Schedules(bool allDue)
    {
        // 08:07:30: no fixed form of the nothing-due set matches
        clock.setNow(toDayCount(QDate(2026, 12, 13), QTime(8, 7, 30)));
        // Installed so the schedule pass reads this manual clock; the destructor uninstalls it
        // before the clock is destroyed.
        Clock::install(&clock);
        r.reset(QStringLiteral("anonymous"));
        const int stampIndex = r.appendBoth(QStringLiteral("Stamp"), QStringLiteral("2026-12-13 08:07:00"), {});
        (void)stampIndex;
        // Each set has ten forms. Variable i takes form i % 10, so each form is held by 1,000
        // variables.
        const char* idle[] = {":30", "09:30", "=15", "5000", "60000@Stamp", "", "@Stamp", "*", "MQ", ":45@Stamp"};
        const char* due[] = {":07", "08:07", "=1", "0", "0@Stamp", "", "@Stamp", ":07@Stamp", "08:07@Stamp", "=7"};
        r.LogSchedules.reserve(Count);
        for (int i = 0; i < Count; ++i) {
            const int v = r.appendBoth(QStringLiteral("Var_%1").arg(i), QString::number(i), {});
            LogSchedule s;
            s.ID = i + 1;
            s.Schedule = QString::fromLatin1((allDue ? due : idle)[i % 10]);
            s.LastLogTick = clock.monotonicMs();
            s.ValueIndex = v;
            r.LogSchedules.push_back(s);
        }
        RunLogSchedules(r); // reads every schedule and sets the markers
        // The setup pass may queue rows; they are dropped so the timed passes start with an empty
        // queue.
        r.LogQueue.removeFirst(r.LogQueue.size());
        // Keeps the timed passes off the millisecond of the setup pass.
        clock.advanceMs(100);
    }
    ~Schedules() { Clock::install(nullptr); }

    void rearm()
    {
        // Clearing each marker and putting the last log tick far in the past makes every schedule
        // due again. Emptying the queue keeps it from growing across iterations.
        for (LogSchedule& s : r.LogSchedules) {
            s.LastMarker.clear();
            s.LastLogTick = -1000000;
        }
        r.LogQueue.removeFirst(r.LogQueue.size());
    }
};

void BM_SchedulePassNothingDue(benchmark::State& state)
{
    Schedules s(false);
    int rows = 0;
    // Rows are summed over all iterations, so one due schedule in any pass fails the benchmark.
    for (auto _ : state) rows += RunLogSchedules(s.r);
    if (rows != 0) state.SkipWithError("a row was written");
}
BENCHMARK(BM_SchedulePassNothingDue)->Unit(benchmark::kMicrosecond);

void BM_SchedulePassAllDue(benchmark::State& state)
{
    Schedules s(true);
    for (auto _ : state) {
        state.PauseTiming();
        s.rearm();
        state.ResumeTiming();
        // Each pass must report exactly 10,000 rows, one per variable.
        if (RunLogSchedules(s.r) != Schedules::Count) state.SkipWithError("not every schedule was due");
    }
}
BENCHMARK(BM_SchedulePassAllDue)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    int rc = 0;
    bench::BenchGoals goals;
    // serverSettings() throws when the history database can't be made. The error is printed and
    // the exit code is set, but the goals are still judged.
    try {
        goals.run();
    } catch (const std::exception& e) {
        fprintf(stderr, "%s\n", e.what());
        rc = 1;
    }
    benchmark::Shutdown();
    g_peer.reset(); // before static destruction
    // 0.5 is the goal, and a ratio under 0.25 fails.
    goals.atLeast("history flush rows/s / mariadb client's", goals.counter("BM_HistoryFlush", "rows/s")
                      / goals.counter("BM_MariadbClientInsert", "rows/s"), 0.5, 0.25);
    // The pass does no I/O: its cost is the main thread's own CPU time, which
    // other programs on the machine do not add to as they do to the wall time.
    goals.atMost("schedule pass with nothing due ms (CPU)", goals.cpuMilliseconds("BM_SchedulePassNothingDue"), 1, 2);
    // Nonzero when a goal failed or a benchmark threw.
    return goals.result() || rc;
}
