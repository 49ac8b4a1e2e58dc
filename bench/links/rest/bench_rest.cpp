// A REST grid's answer of about 1 MB, 5,000 rows of 10 columns: normalised
// and filled into the result table and grid (table mode), and turned into
// 50,000 cell variables appended to a registry of 10,000 variables. Answers
// are read off the main thread; what the main thread spends on one (its own
// CPU time, as the machine is shared) must fit well inside one 100 ms tick,
// and no stretch of it may hold the thread over a tick, whatever the
// answer's size: tables of 20,000, 200,000 and 600,000 rows are timed for
// their longest stretch. Answers of 20,000 and 40,000 rows drawn as a bar
// chart: the work per row stays the same whatever the number of rows.
// Whatever an answer's size and shape, it costs the main thread well under
// a tick and a half: 20,000 rows of two series as lines, bars and areas,
// one object of 160,000 pairs, and a repaint of a grid that shows a cell of
// 1,000,000 characters, or one of 100,000 characters in a column its first
// answer widened; and a chart's memory stays flat over 100 answers.
//
// A shared machine counts the time its host holds a virtual CPU as the CPU
// time of the thread that was running there, so a loaded machine only ever
// raises a figure of CPU time, never lowers it. Each case's figures are
// therefore the least of its iterations (what one answer costs at the
// least), which a regression raises in every iteration and the host only in
// some.
#include "BenchGoals.h"
#include "SchemaScript.h"
#include "common/RunState.h"
#include "dashboard/PanelHost.h"
#include "dashboard/RebuildDashboard.h"
#include "links/rest/RestGrids.h"
#include "links/rest/RestHttpClient.h"
#include "links/rest/ResultChart.h"
#include "links/rest/ResultGrid.h"
#include "links/rest/ResultTable.h"
#include "platform/ComponentList.h"
#include "platform/ConfigDatabase.h"
#include "registry/VariableRegistry.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollArea>
#include <QHeaderView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <limits>
#include <malloc.h>
#include <memory>
#include <unistd.h>

using namespace qr;

namespace {

constexpr int Rows = 5000;
const QString Connection = QStringLiteral("bench");

// 5,000 objects of an id, a name, an ISO time and seven numbers; `salt`
// changes the last value so that each answer differs from the one before.
QByteArray answer(int salt)
{
    QByteArray b = "[";
    b.reserve(1100000);
    for (int r = 0; r < Rows; ++r) {
        if (r) b += ',';
        b += QStringLiteral(R"({"id":%1,"name":"sensor-%2-north-hall-seven-line-a-cabinet-12","at":"2024-03-05T14:%3:%4Z","v1":%5,"v2":%6,)"
                            R"("v3":%7,"v4":%8,"v5":%9,"v6":"12345.678 kPa, gauge pressure at inlet","v7":%10})")
                 .arg(r)
                 .arg(r, 4, 10, QLatin1Char('0'))
                 .arg(r / 60 % 60, 2, 10, QLatin1Char('0'))
                 .arg(r % 60, 2, 10, QLatin1Char('0'))
                 .arg(r * 0.25)
                 .arg(100.0 - r * 0.01)
                 .arg(r % 17)
                 .arg(r * 3)
                 .arg(-r * 0.5)
                 .arg(salt)
                 .toUtf8();
    }
    b += ']';
    return b;
}

// `rows` objects of a time, a minute apart, and a value.
QByteArray timedAnswer(int rows, int salt)
{
    QByteArray b = "[";
    const QDateTime first(QDate(2026, 12, 1), QTime(0, 0, 30));
    for (int r = 0; r < rows; ++r) {
        if (r) b += ',';
        b += QStringLiteral(R"({"at":"%1","v":%2})")
                 .arg(first.addSecs(qint64(r) * 60).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                 .arg((r + salt) % 97)
                 .toUtf8();
    }
    b += ']';
    return b;
}

// `rows` objects of a time, a minute apart, and two values.
QByteArray twoSeriesAnswer(int rows, int salt)
{
    QByteArray b = "[";
    const QDateTime first(QDate(2026, 12, 1), QTime(0, 0, 30));
    for (int r = 0; r < rows; ++r) {
        if (r) b += ',';
        b += QStringLiteral(R"({"at":"%1","v":%2,"w":%3})")
                 .arg(first.addSecs(qint64(r) * 60).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                 .arg((r + salt) % 97)
                 .arg((r * 7 + salt) % 61 - 30)
                 .toUtf8();
    }
    b += ']';
    return b;
}

// One object of `pairs` pairs.
QByteArray wideAnswer(int pairs, int salt)
{
    QByteArray b = "[{";
    b.reserve(qsizetype(pairs) * 16);
    for (int n = 0; n < pairs; ++n) {
        if (n) b += ',';
        b += "\"k" + QByteArray::number(n) + "\":" + QByteArray::number((n + salt) % 1000);
    }
    b += "}]";
    return b;
}

// The main thread's CPU time so far, in milliseconds.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The CPU time of every thread of the program so far, in milliseconds.
double processCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The longest stretch of main-thread CPU time one answer took so far, in ms.
double g_longestMs = 0;

// The least of a figure over a case's iterations.
struct Least {
    double value = std::numeric_limits<double>::infinity();
    void add(double v) { value = std::min(value, v); }
};

// The main thread's and the program's CPU time of each iteration, the least
// of each reported as "cpu_ms" and "process_cpu_ms".
class CpuSamples {
public:
    void start()
    {
        m_thread = threadCpuMs();
        m_process = processCpuMs();
    }
    void stop()
    {
        m_threadLeast.add(threadCpuMs() - m_thread);
        m_processLeast.add(processCpuMs() - m_process);
    }
    void report(benchmark::State& s) const
    {
        s.counters["cpu_ms"] = m_threadLeast.value;
        s.counters["process_cpu_ms"] = m_processLeast.value;
    }

private:
    double m_thread = 0, m_process = 0;
    Least m_threadLeast, m_processLeast;
};

// What the event loop does after an answer: the events it posted, and the
// objects it let go (processEvents alone leaves those for a loop above it).
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The heap in use, in MB.
double heapMb() { return double(mallinfo2().uordblks) / (1024.0 * 1024.0); }

double rssMb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    return f.readAll().split(' ').value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

enum class Shown { Table, Variables, Bars, Lines, Areas, WideTable, DefinedColumns };

struct Bench {
    QTemporaryDir dir;
    std::unique_ptr<QWidget> window;
    QWidget* surface = nullptr;
    ComponentList components;
    ComponentList dataScreen;
    QObject dataScreenOwner;
    RunState state;
    VariableRegistry registry;
    PanelHost* host = nullptr;
    rest::RestGrids* grids = nullptr;
    QByteArray bodies[2] = {answer(1), answer(2)};

    explicit Bench(Shown shown)
    {
        const bool table = shown == Shown::Table;
        const QString path = dir.filePath(QStringLiteral("Quantrove.mdb"));
        QString error;
        if (!schema::createDatabase(path, schema::Kind::Config, false, &error)) qFatal("%s", qPrintable(error));
        QSqlDatabase db = ConfigDatabase::open(Connection, path);
        QString script = QStringLiteral(
            "INSERT INTO TagPanel (PanelID, PanelName) VALUES (1, 'Bench');\n"
            "INSERT INTO TagGrid (ID, PanelID, ServerName, ServerPort, APIName, EnableOutput, SetAsItemTag, VariablePrefix, "
            "GridWidth, GridHeight) VALUES (1, 1, '127.0.0.1', '9', 'x', %1, %2, 'R', 900, 600);\n")
                             .arg(table ? 1 : 0)
                             .arg(table ? 0 : 1);
        if (shown == Shown::Bars || shown == Shown::Lines || shown == Shown::Areas)
            script = QStringLiteral(
                         "INSERT INTO TagPanel (PanelID, PanelName) VALUES (1, 'Bench');\n"
                         "INSERT INTO TagGrid (ID, PanelID, ServerName, ServerPort, APIName, EnableChart, ChartType, ChartColumn, "
                         "ChartWidth, ChartHeight) VALUES (1, 1, '127.0.0.1', '9', 'x', 1, '%1', 0, 900, 400);\n"
                         "INSERT INTO TagColumns (ID, Columns, Caption, ShowChart, ChartColor) VALUES (1, 0, 'Time', 0, 0);\n"
                         "INSERT INTO TagColumns (ID, Columns, Caption, ShowChart, ChartColor) VALUES (1, 1, 'Flow', 1, 255);\n"
                         "INSERT INTO TagColumns (ID, Columns, Caption, ShowChart, ChartColor) VALUES (1, 2, 'Level', 1, 65280);\n")
                         .arg(shown == Shown::Bars    ? QStringLiteral("Bar")
                              : shown == Shown::Lines ? QStringLiteral("Line")
                                                      : QStringLiteral("Area"));
        if (shown == Shown::WideTable)
            script = QStringLiteral(
                "INSERT INTO TagPanel (PanelID, PanelName) VALUES (1, 'Bench');\n"
                "INSERT INTO TagGrid (ID, PanelID, ServerName, ServerPort, APIName, EnableOutput, GridWidth, GridHeight) "
                "VALUES (1, 1, '127.0.0.1', '9', 'x', 1, 900, 600);\n");
        if (shown == Shown::DefinedColumns)
            script = QStringLiteral(
                "INSERT INTO TagPanel (PanelID, PanelName) VALUES (1, 'Bench');\n"
                "INSERT INTO TagGrid (ID, PanelID, ServerName, ServerPort, APIName, EnableOutput, GridWidth, GridHeight) "
                "VALUES (1, 1, '127.0.0.1', '9', 'x', 1, 900, 600);\n"
                "INSERT INTO TagColumns (ID, Columns, Caption) VALUES (1, 0, 'Id');\n"
                "INSERT INTO TagColumns (ID, Columns, Caption) VALUES (1, 1, 'Text');\n");
        for (int n = 0; table && n < 10; ++n)
            script += QStringLiteral("INSERT INTO TagColumns (ID, Columns, Caption, Format) VALUES (1, %1, 'Column %1', '%2');\n")
                          .arg(n)
                          .arg(n >= 3 ? QStringLiteral("0.00") : QString());
        if (!schema::runScript(db, script, &error)) qFatal("%s", qPrintable(error));

        window = std::make_unique<QWidget>();
        auto* panel = new QScrollArea(window.get());
        surface = new QWidget;
        surface->resize(1400, 1100);
        panel->setWidget(surface);
        host = new PanelHost(window.get());
        host->components = &components;
        host->surface = surface;
        host->panel = panel;
        host->connectionName = Connection;
        host->registry = &registry;
        host->state = &state;
        state.CurrentPanelID = 1;
        grids = new rest::RestGrids(*host, dataScreen, &dataScreenOwner);
        grids->install();
        RebuildDashboard(*host);
        window->show();
    }

    rest::RestHttpClient& client() { return *dataScreen.findAs<rest::RestHttpClient>(QStringLiteral("JSonSrvr1")); }

    // Hands the grid an answer as its request does and runs the event loop
    // until the answer is shown and its cell variables are written; each
    // pass of the loop is a stretch of the main thread.
    void take(const QByteArray& body)
    {
        double start = threadCpuMs();
        grids->DataRequestDataReceived(client(), 200, body);
        g_longestMs = std::max(g_longestMs, threadCpuMs() - start);
        while (grids->busy()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            // the wait itself costs no CPU time
            g_longestMs = std::max(g_longestMs, threadCpuMs() - start);
            start = threadCpuMs();
        }
        start = threadCpuMs();
        settle();
        g_longestMs = std::max(g_longestMs, threadCpuMs() - start);
    }

    // A registry of 10,000 variables, in lists made anew (a list cleared
    // may keep its room, which a new registry does not have).
    void freshRegistry()
    {
        registry.CurrentValues = ValueList();
        registry.PreviousValues = ValueList();
        registry.reset(QStringLiteral("anonymous"));
        for (int i = 1; i < 10000; ++i) registry.appendBoth(QStringLiteral("V%1").arg(i), QStringLiteral("0"), QStringLiteral("0"));
    }
};

// Steady state: a changed answer refills the table and the grid.
void BM_FillTableAndGrid(benchmark::State& s)
{
    Bench b(Shown::Table);
    int k = 0;
    b.take(b.bodies[k]); // the first answer defines the fields and columns
    CpuSamples cpu;
    for (auto _ : s) {
        k ^= 1;
        cpu.start();
        b.take(b.bodies[k]);
        QCoreApplication::processEvents(); // the grid takes the new rows
        cpu.stop();
    }
    cpu.report(s);
    auto* table = b.grids->dataModule().findAs<rest::ResultTable>(QStringLiteral("ArayTable1"));
    if (!table || table->recordCount() != Rows || table->fieldCount() != 10) s.SkipWithError("the table was not filled");
    s.counters["bytes"] = double(b.bodies[0].size());
    s.counters["cells/s"] = benchmark::Counter(double(Rows) * 10, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FillTableAndGrid)->Unit(benchmark::kMillisecond);

// 50,000 cell variables appended to a registry of 10,000.
void BM_CellVariablesAppended(benchmark::State& s)
{
    Bench b(Shown::Variables);
    int k = 0;
    CpuSamples cpu;
    for (auto _ : s) {
        s.PauseTiming();
        b.freshRegistry();
        k ^= 1;
        s.ResumeTiming();
        cpu.start();
        b.take(b.bodies[k]);
        cpu.stop();
    }
    cpu.report(s);
    if (b.registry.CurrentValues.count() != 10000 + Rows * 10) s.SkipWithError("the variables were not appended");
    s.counters["variables"] = double(Rows) * 10;
}
// Fresh memory from the system costs more on a loaded machine: enough
// samples that the least of them is one the load left alone.
BENCHMARK(BM_CellVariablesAppended)->Unit(benchmark::kMillisecond)->Iterations(20);

// 50,000 cell variables updated in place (the answers after the first).
void BM_CellVariablesUpdated(benchmark::State& s)
{
    Bench b(Shown::Variables);
    b.freshRegistry();
    int k = 0;
    b.take(b.bodies[k]);
    CpuSamples cpu;
    for (auto _ : s) {
        k ^= 1;
        cpu.start();
        b.take(b.bodies[k]);
        cpu.stop();
    }
    cpu.report(s);
    s.counters["variables"] = double(Rows) * 10;
}
BENCHMARK(BM_CellVariablesUpdated)->Unit(benchmark::kMillisecond);

// 600,000 cell variables (300,000 rows of two cells) appended to a registry
// of 10,000, then updated: written a slice at a time, and the registry grows
// a piece at a time, so the main thread's longest stretch stays under a
// tick (the least over the iterations of each one's longest).
void BM_ManyCellVariables(benchmark::State& s)
{
    constexpr int ManyRows = 300000;
    Bench b(Shown::Variables);
    const QByteArray bodies[2] = {timedAnswer(ManyRows, 1), timedAnswer(ManyRows, 2)};
    int k = 0;
    Least longest;
    for (auto _ : s) {
        b.freshRegistry();
        g_longestMs = 0;
        b.take(bodies[k ^= 1]); // appended
        b.take(bodies[k ^= 1]); // updated
        longest.add(g_longestMs);
    }
    if (b.registry.CurrentValues.count() != 10000 + ManyRows * 2) s.SkipWithError("the variables were not appended");
    s.counters["longest_ms"] = longest.value;
}
BENCHMARK(BM_ManyCellVariables)->Unit(benchmark::kMillisecond)->Iterations(3);

// An answer of s.range(0) rows drawn as bars, one changed answer after
// another: the main thread's share, and the program's with the reading.
void BM_BarChart(benchmark::State& s)
{
    Bench b(Shown::Bars);
    const int rows = int(s.range(0));
    const QByteArray bodies[2] = {timedAnswer(rows, 1), timedAnswer(rows, 2)};
    int k = 0;
    CpuSamples cpu;
    for (auto _ : s) {
        k ^= 1;
        cpu.start();
        b.take(bodies[k]);
        QCoreApplication::processEvents(); // the chart lays out its bars
        cpu.stop();
    }
    cpu.report(s);
    auto* chart = b.components.findAs<rest::ResultChart>(QStringLiteral("LineChart1"));
    if (!chart || chart->series.size() < 2 || chart->series[1].points.size() != size_t(rows)) s.SkipWithError("the chart was not filled");
    s.counters["rows"] = rows;
}
BENCHMARK(BM_BarChart)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->Iterations(4);

// An answer of 20,000 rows of two series drawn as lines, bars or areas, one
// changed answer after another.
void chartOfKind(benchmark::State& s, Shown kind)
{
    constexpr int ChartRows = 20000;
    Bench b(kind);
    const QByteArray bodies[2] = {twoSeriesAnswer(ChartRows, 1), twoSeriesAnswer(ChartRows, 2)};
    int k = 0;
    CpuSamples cpu;
    for (auto _ : s) {
        k ^= 1;
        cpu.start();
        b.take(bodies[k]);
        settle(); // the chart lays out what it draws
        cpu.stop();
    }
    cpu.report(s);
    auto* chart = b.components.findAs<rest::ResultChart>(QStringLiteral("LineChart1"));
    if (!chart || chart->series.size() < 3 || chart->series[2].points.size() != size_t(ChartRows)) s.SkipWithError("the chart was not filled");
}
void BM_LineChart(benchmark::State& s) { chartOfKind(s, Shown::Lines); }
void BM_BarChart2(benchmark::State& s) { chartOfKind(s, Shown::Bars); }
void BM_AreaChart(benchmark::State& s) { chartOfKind(s, Shown::Areas); }
BENCHMARK(BM_LineChart)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_BarChart2)->Name("BM_BarChart_2series")->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_AreaChart)->Unit(benchmark::kMillisecond)->Iterations(4);

// Answers of s.range(0) rows (600,000 rows are about 23 MB, under the cap)
// into the table and the grid: the main thread's longest stretch stays
// under a tick whatever the rows, for the first answer of an empty grid (its
// view learns of every row at once) as for the next one (the least over the
// iterations of each one's longest, each iteration a grid made anew).
void BM_LargeTable(benchmark::State& s)
{
    const int rows = int(s.range(0));
    const QByteArray bodies[2] = {timedAnswer(rows, 1), timedAnswer(rows, 2)};
    Least longest;
    bool filled = true;
    int sections = 0; // rows the grid's view lays out
    for (auto _ : s) {
        s.PauseTiming();
        Bench b(Shown::WideTable);
        QCoreApplication::processEvents();
        s.ResumeTiming();
        g_longestMs = 0;
        for (const QByteArray& body : bodies) {
            b.take(body);
            // the grid laid out and painted as on screen (the view lays its
            // rows out once it is shown)
            const double start = threadCpuMs();
            b.window->grab();
            g_longestMs = std::max(g_longestMs, threadCpuMs() - start);
        }
        longest.add(g_longestMs);
        auto* table = b.grids->dataModule().findAs<rest::ResultTable>(QStringLiteral("ArayTable1"));
        filled = filled && table && table->recordCount() == rows;
        if (auto* grid = b.window->findChild<rest::ResultGrid*>()) sections = std::max(sections, grid->verticalHeader()->count());
    }
    if (!filled) s.SkipWithError("the table was not filled");
    s.counters["longest_ms"] = longest.value;
    s.counters["row_sections"] = sections;
    s.counters["MB"] = double(bodies[0].size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_LargeTable)->Arg(20000)->Arg(200000)->Arg(600000)->Unit(benchmark::kMillisecond)->Iterations(3);

// One object of 160,000 pairs into the table and the grid that shows every field.
void BM_WideObject(benchmark::State& s)
{
    constexpr int Pairs = 160000;
    Bench b(Shown::WideTable);
    const QByteArray bodies[2] = {wideAnswer(Pairs, 1), wideAnswer(Pairs, 2)};
    int k = 0;
    CpuSamples cpu;
    for (auto _ : s) {
        k ^= 1;
        cpu.start();
        b.take(bodies[k]);
        QCoreApplication::processEvents();
        cpu.stop();
    }
    cpu.report(s);
    auto* table = b.grids->dataModule().findAs<rest::ResultTable>(QStringLiteral("ArayTable1"));
    if (!table || table->recordCount() != 1 || table->fieldCount() != Pairs) s.SkipWithError("the table was not filled");
}
BENCHMARK(BM_WideObject)->Unit(benchmark::kMillisecond)->Iterations(3);

// A repaint of a grid that shows a cell of 1,000,000 characters.
void BM_LongCellRepaint(benchmark::State& s)
{
    Bench b(Shown::WideTable);
    const QByteArray body = "[{\"id\":1,\"text\":\"" + QByteArray(1000000, 'x') + "\"}]";
    b.take(body);
    QCoreApplication::processEvents();
    auto* grid = b.components.findAs<rest::ResultGrid>(QStringLiteral("TableGrid1"));
    if (!grid || grid->cellText(0, 1).size() != 1000000) {
        s.SkipWithError("the grid does not show the cell");
        return;
    }
    CpuSamples cpu;
    for (auto _ : s) {
        cpu.start();
        benchmark::DoNotOptimize(grid->grab()); // the grid painted whole, as on screen
        cpu.stop();
    }
    cpu.report(s);
}
BENCHMARK(BM_LongCellRepaint)->Unit(benchmark::kMillisecond)->Iterations(5);

// The first answer of a grid with defined columns, one cell of 100,000
// characters: the column it widens stays within the grid (its width is
// reported), so a repaint draws only what the grid shows.
void BM_LongCellFirstAnswer(benchmark::State& s)
{
    Bench b(Shown::DefinedColumns);
    const QByteArray body = "[{\"id\":1,\"text\":\"" + QByteArray(100000, 'x') + "\"}]";
    QElapsedTimer first;
    first.start();
    b.take(body);
    auto* grid = b.components.findAs<rest::ResultGrid>(QStringLiteral("TableGrid1"));
    if (grid) grid->grab(); // the answer shown
    s.counters["first_answer_ms"] = double(first.elapsed());
    if (!grid || grid->columnCount() != 2 || grid->cellText(0, 1).size() != 100000) {
        s.SkipWithError("the grid does not show the cell");
        return;
    }
    CpuSamples cpu;
    for (auto _ : s) {
        cpu.start();
        benchmark::DoNotOptimize(grid->grab());
        cpu.stop();
    }
    cpu.report(s);
    s.counters["column_px"] = grid->columnWidth(1);
}
BENCHMARK(BM_LongCellFirstAnswer)->Unit(benchmark::kMillisecond)->Iterations(5);

// 100 answers of 5,000 rows drawn as areas: the heap the chart holds after
// the first ten stays the same (freed memory the allocator keeps would hide
// a leak from the resident size, which is shown as well).
void BM_AreaMemory(benchmark::State& s)
{
    constexpr int AreaRows = 5000;
    Bench b(Shown::Areas);
    const QByteArray bodies[2] = {twoSeriesAnswer(AreaRows, 1), twoSeriesAnswer(AreaRows, 2)};
    double settled = 0;
    for (auto _ : s)
        for (int k = 0; k < 100; ++k) {
            if (k == 10) settled = heapMb();
            b.take(bodies[k % 2]);
            settle();
        }
    s.counters["heap_growth_MB"] = heapMb() - settled;
    s.counters["rss_MB"] = rssMb();
}
BENCHMARK(BM_AreaMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

// The application object lives in main(), so it goes after every widget of
// the benchmarks and before the program's own static objects.
int main(int argc, char** argv)
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::BenchGoals goals;
    goals.run();
    benchmark::Shutdown();
    // Every figure of CPU time below is the least of the case's iterations.
    // An answer well inside one tick: half of it, in the main thread's own
    // CPU time; the first answer that appends 50,000 variables inside one tick
    for (const char* name : {"BM_FillTableAndGrid", "BM_CellVariablesUpdated"})
        goals.atMost(std::string(name) + " CPU ms", goals.counter(name, "cpu_ms"), 50, 100);
    goals.atMost("BM_CellVariablesAppended CPU ms", goals.counter("BM_CellVariablesAppended", "cpu_ms"), 100, 200);
    // bars of 20,000 rows cost the main thread what any chart does (it draws
    // no more than its width); twice the rows cost the program, reading
    // included, about twice the CPU time: a cost per row that grows with the
    // rows shows as four times or more
    goals.atMost("BM_BarChart/20000 CPU ms", goals.counter("BM_BarChart/20000", "cpu_ms"), 150, 250);
    goals.atMost("BM_BarChart 40,000 / 20,000 rows, program CPU",
                 goals.counter("BM_BarChart/40000", "process_cpu_ms") / goals.counter("BM_BarChart/20000", "process_cpu_ms"), 2.5, 4);
    // whatever an answer's size and shape, its main-thread CPU time stays
    // inside a tick and a half
    for (const char* name : {"BM_LineChart", "BM_BarChart_2series", "BM_AreaChart", "BM_WideObject", "BM_LongCellRepaint", "BM_LongCellFirstAnswer"})
        goals.atMost(std::string(name) + " CPU ms", goals.counter(name, "cpu_ms"), 150, 250);
    // the first answer widens a column no further than its grid of 900 pixels
    goals.atMost("BM_LongCellFirstAnswer column px", goals.counter("BM_LongCellFirstAnswer", "column_px"), 900, 900);
    // no answer under the cap holds the main thread over a tick in one stretch
    for (const char* name : {"BM_LargeTable/20000", "BM_LargeTable/200000", "BM_LargeTable/600000", "BM_ManyCellVariables"})
        goals.atMost(std::string(name) + " longest stretch ms", goals.counter(name, "longest_ms"), 50, 100);
    // The view is told of what it shows, not of every record: a section of
    // its row header per record costs the main thread a stretch and memory
    // that grow with the answer.
    goals.atMost("BM_LargeTable/600000 rows laid out by the view", goals.counter("BM_LargeTable/600000", "row_sections"), 1000, 1000);
    // areas of 90 answers keep no memory per answer (a leaked line of 5,000
    // points per answer grew by about 0.3 MB each)
    goals.atMost("BM_AreaMemory heap growth MB", goals.counter("BM_AreaMemory", "heap_growth_MB"), 4, 8);
    return goals.result();
}
