// The hour chart's read and fill (the work of one auto-refresh tick) with
// 1,000,000 rows in taglog over 100 variables (goal: under 20 ms of the
// program's own CPU; the server's time is told, not judged), and an
// export of 100,000 rows to a workbook.
#include "BenchGoals.h"
#include "history/HistorySetup.h"
#include "history/HistoryConnection.h"
#include "history/export/ExcelExport.h"
#include "history/viewers/ViewerQueries.h"
#include "platform/Dialogs.h"
#include "peers/MariaDbPeer.h"
#include "peers/TempDir.h"

#include <QApplication>
#include <QFile>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QValueAxis>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

using namespace qr;

namespace {

// Started by the first call to prepareServer() and shared by every server benchmark; main resets
// it after they finish.
std::unique_ptr<test::MariaDbPeer> g_peer;
const QString kConnection = QStringLiteral("bench_viewer");
// The last second of the seeded rows, and the moment each hour read is taken from.
const QDateTime kNow(QDate(2026, 12, 13), QTime(12, 59, 59));

void prepareServer()
{
    // Every server benchmark calls this first; only the first call starts the server, seeds the
    // data and opens the connection.
    if (g_peer) return;
    g_peer = std::make_unique<test::MariaDbPeer>();
    HistoryServerSettings s;
    s.Server = g_peer->host();
    s.Port = g_peer->port();
    s.User = g_peer->user();
    s.Password = g_peer->password();
    s.Database = QStringLiteral("ViewerBench");
    s.ConnectionTimeOut = 15;
    ScriptedDialogs boxes;
    if (!history::CreateDatabase(s, boxes)) throw std::runtime_error("history database not created");
    // one row a second for each of 100 variables, ending at the benchmark's "now", written in time order
    g_peer->execAsRoot({QStringLiteral("USE ViewerBench"), QStringLiteral("INSERT INTO ViewerBench.taglog (ID, DataDateTime, DataValue) "
                                       "SELECT (seq % 100) + 1, TIMESTAMP('2026-12-13 12:59:59') - INTERVAL ((999999 - seq) DIV 100) SECOND, "
                                       "(seq % 977) / 10 FROM seq_0_to_999999")});
    // In the seeded rows, seq % 100 + 1 gives IDs 1 to 100. Going back (999999 - seq) DIV 100
    // seconds from the end puts 100 rows, one per ID, in each second: seq 999,900 to 999,999 fall
    // on the last second, and seq 0 falls 9,999 s earlier. Each variable so holds a row a second
    // over 10,000 s, well beyond the hour read. The connection opened here is the one the
    // benchmarks fetch by name.
    if (HistoryConnection::openFrom(kConnection, s) != HistoryConnection::Result::Open)
        throw std::runtime_error("no connection");
}

void BM_HourChartQueryAndFill(benchmark::State& state)
{
    prepareServer();
    auto* chart = new QChart; // owned by the view
    auto* x = new QDateTimeAxis;
    auto* y = new QValueAxis;
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    auto* series = new QLineSeries;
    chart->addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
    // The view takes the chart, and the chart holds the axes and the series added to it, so all
    // are freed together at the end of the function.
    QChartView view(chart);
    view.resize(1000, 600);
    // The false argument fetches the connection without opening it again; every iteration reuses
    // it.
    const QSqlDatabase db = QSqlDatabase::database(kConnection, false);
    int variable = 0;
    qsizetype points = 0;
    for (auto _ : state) {
        // variable % 100 + 1 moves to the next ID each iteration and cycles through all 100.
        const QList<QPointF> p = viewers::readHourPoints(db, variable % 100 + 1, kNow);
        series->replace(p);
        // Only the last iteration's size is kept for the points counter.
        points = p.size();
        ++variable;
    }
    state.counters["points"] = double(points);
}
BENCHMARK(BM_HourChartQueryAndFill)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_HourChartRefreshTick(benchmark::State& state)
{
    // one auto-refresh tick: the rows written since the last read, appended
    prepareServer();
    QLineSeries series;
    const QSqlDatabase db = QSqlDatabase::database(kConnection, false);
    qint64 last = 0;
    // The first read fills the series before the timed loop. Each tick then appends only what its
    // call returns, with last passed on from one call to the next.
    series.replace(viewers::readHourPointsSince(db, 1, kNow, last, last));
    for (auto _ : state) series.append(viewers::readHourPointsSince(db, 1, kNow, last, last));
    state.counters["points"] = double(series.count());
}
BENCHMARK(BM_HourChartRefreshTick)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_TrivialQuery(benchmark::State& state)
{
    // the floor: one prepared statement's round trips to the server
    prepareServer();
    const QSqlDatabase db = QSqlDatabase::database(kConnection, false);
    for (auto _ : state) {
        // The query is built and prepared anew each iteration, so each one pays both the prepare
        // and the execute round trips.
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT ?"));
        q.addBindValue(1);
        q.exec();
        q.next();
        benchmark::DoNotOptimize(q.value(0).toInt());
    }
}
BENCHMARK(BM_TrivialQuery)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_HourQueryOnly(benchmark::State& state)
{
    prepareServer();
    const QSqlDatabase db = QSqlDatabase::database(kConnection, false);
    int variable = 0;
    // The read alone, with no series fill, so its difference from the read-and-fill figure is the
    // fill's share.
    for (auto _ : state) benchmark::DoNotOptimize(viewers::readHourPoints(db, variable++ % 100 + 1, kNow));
}
BENCHMARK(BM_HourQueryOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_HourRowsServerOnly(benchmark::State& state)
{
    // the server's part alone: only the row count comes back
    prepareServer();
    const QSqlDatabase db = QSqlDatabase::database(kConnection, false);
    int variable = 0;
    for (auto _ : state) {
        QSqlQuery q(db);
        // Only a count and a sum come back, so the time is mostly the server's filtering of one ID
        // over the hour, from 12:00 inclusive to 13:00 exclusive.
        q.prepare(QStringLiteral("SELECT COUNT(*), SUM(DataValue) FROM viewitemlog WHERE ID = ? AND Tanggal >= ? AND Tanggal < ?"));
        q.addBindValue(variable++ % 100 + 1);
        q.addBindValue(QStringLiteral("2026-12-13 12:00:00"));
        q.addBindValue(QStringLiteral("2026-12-13 13:00:00"));
        q.exec();
        q.next();
        benchmark::DoNotOptimize(q.value(0).toInt());
    }
}
BENCHMARK(BM_HourRowsServerOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ExportWorkbook100k(benchmark::State& state)
{
    constexpr int Rows = 100000;
    QStandardItemModel model(Rows, 3);
    const QStringList fields{QStringLiteral("Tanggal"), QStringLiteral("DataValue"), QStringLiteral("Message")};
    for (int c = 0; c < 3; ++c) model.setHeaderData(c, Qt::Horizontal, fields[c]);
    const QDateTime start(QDate(2026, 12, 13), QTime(0, 0));
    for (int r = 0; r < Rows; ++r) {
        // One row a second from midnight.
        model.setData(model.index(r, 0), start.addSecs(r));
        model.setData(model.index(r, 1), r * 0.25);
        // r % 500 gives 500 distinct message texts.
        model.setData(model.index(r, 2), QStringLiteral("row %1").arg(r % 500));
    }
    const std::vector<GridColumn> columns{{QStringLiteral("Data Date Time"), fields[0], Qt::AlignLeft, true},
                                          {QStringLiteral("Data Value"), fields[1], Qt::AlignRight, true},
                                          {QStringLiteral("Message"), fields[2], Qt::AlignLeft, true}};
    test::TempDir dir(QStringLiteral("bench-export"));
    const QString file = dir.file(QStringLiteral("rows.xlsx"));
    // The same file is written over in every iteration.
    for (auto _ : state) writeWorkbook(file, QStringLiteral("ItemTag"), ExportDataSet(&model), columns);
    // Rows times iterations, divided by the elapsed time under kIsRate, gives rows per second.
    state.counters["rows/s"] = benchmark::Counter(double(Rows) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExportWorkbook100k)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

int main(int argc, char** argv)
{
    // Offscreen is set only when the variable is empty, so a platform given in the environment is
    // kept.
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    test::TempDir runtime(QStringLiteral("bench-runtime")); // never the runtime folder of a running program
    // Set before QApplication is made, so Qt uses the temporary folder from the start.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::BenchGoals goals;
    goals.run();
    benchmark::Shutdown();
    // Stops the server before the goals are judged and before static destruction.
    g_peer.reset();
    // The program's own share is its thread's CPU: the wall time adds the
    // server's share, which a shared machine makes vary, so it is only told.
    std::printf("hour chart read and fill, wall ms (the server's share included): %.4g\n",
                goals.milliseconds("BM_HourChartQueryAndFill"));
    // 20 ms is the goal, and above 40 it fails.
    goals.atMost("hour chart read and fill, the program's CPU ms", goals.cpuMilliseconds("BM_HourChartQueryAndFill"), 20, 40);
    return goals.result();
}
