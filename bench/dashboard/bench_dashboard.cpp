// The dashboard's hot paths: building a panel of 500 items, and one value
// refresh pass over its 2,000 bindings with every value changed and with none
// changed. An unchanged pass must cost a small fraction of the 100 ms tick.
#include "BenchGoals.h"
#include "SchemaScript.h"
#include "BenchPanel.h"
#include "common/RunState.h"
#include "dashboard/PanelHost.h"
#include "dashboard/RebuildDashboard.h"
#include "dashboard/ValueRefresh.h"
#include "platform/ComponentList.h"
#include "platform/ConfigDatabase.h"
#include "platform/MarkedTimer.h"
#include "registry/VariableRegistry.h"

#include <QApplication>
#include <QScrollArea>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace qr;

namespace {

// Four bindings per item (gauge, value box, strip chart and a label), so 500 items give the 2,000
// bindings the refresh cases count.
constexpr int Items = 500;
const QString Connection = QStringLiteral("bench");

// The prefix "V" must match the names appended to the registry in the constructor, since the
// script's labels bind by name ("@=V7") and its items use the names as Notes.
QString panelScript() { return bench::benchPanelScript(QStringLiteral("Bench"), QStringLiteral("V"), Items); }

struct Bench {
    QTemporaryDir dir;
    std::unique_ptr<QWidget> window;
    ComponentList components;
    RunState state;
    VariableRegistry registry;
    PanelHost* host = nullptr;

    Bench()
    {
        const QString path = dir.filePath(QStringLiteral("Quantrove.mdb"));
        QString error;
        // qFatal ends the whole program, so no case runs against a missing schema or a half-filled
        // panel.
        if (!schema::createDatabase(path, schema::Kind::Config, false, &error)) qFatal("%s", qPrintable(error));
        QSqlDatabase db = ConfigDatabase::open(Connection, path);
        if (!schema::runScript(db, panelScript(), &error)) qFatal("%s", qPrintable(error));
        // setAll later stores by the numbers 1..Items, the order these variables are appended in.
        for (int i = 1; i <= Items; ++i) registry.appendBoth(QStringLiteral("V%1").arg(i), QStringLiteral("0"), QStringLiteral("0"));
        // Panel 1 is the only panel the script inserts.
        state.CurrentPanelID = 1;
        state.ChartFeedReady = true;
        state.PanelReady = true;
        fresh();
    }

    // A new window with an empty dashboard.
    void fresh()
    {
        // Replacing the window destroys the old one with every child parented to it: panel, timer
        // and the old PanelHost. Because of that, host is reassigned below and components is
        // reset, so neither refers to deleted widgets.
        window = std::make_unique<QWidget>();
        auto* panel = new QScrollArea(window.get());
        auto* surface = new QWidget;
        surface->resize(1400, 1100);
        panel->setWidget(surface);
        panel->resize(1200, 800);
        components = ComponentList();
        components.add(panel, QStringLiteral("DashboardPanel"));
        auto* timer = new MarkedTimer(QStringLiteral("TimerShowVal"), 100, MarkedTimer::Kind::Paced, window.get());
        timer->setTag(tag::Running);
        host = new PanelHost(window.get());
        host->components = &components;
        host->surface = surface;
        host->panel = panel;
        host->connectionName = Connection;
        host->registry = &registry;
        host->state = &state;
        host->refreshTimer = timer;
        window->resize(1200, 800);
        window->show();
    }

    void build()
    {
        // The bindings get their value indexes only after the rebuild has created the widgets they
        // point at.
        RebuildDashboard(*host);
        BindWidgetValueIndexes(*host);
    }

    void setAll(int round)
    {
        // Each consecutive round gives every variable a new value, because round % 2 + 0.25 *
        // (round % 4) adds 0, 1.25, 0.5 or 1.75 for round % 4 = 0, 1, 2, 3. For i = 7: round 1
        // gives 8.25, round 2 gives 7.5, round 3 gives 8.75 and round 4 gives 7.
        for (int i = 1; i <= Items; ++i) registry.store(i, QString::number(i % 100 + round % 2 + 0.25 * (round % 4)));
    }
};

// Made on first use and destroyed by main(), while the application object
// still exists.
std::unique_ptr<Bench> g_bench;
Bench& bench()
{
    // The Bench is built on first use, inside goals.run(), after main has created the QApplication
    // its widgets need.
    if (!g_bench) g_bench = std::make_unique<Bench>();
    return *g_bench;
}

void BM_BuildPanelOf500Items(benchmark::State& s)
{
    Bench& b = bench();
    for (auto _ : s) {
        // Only the build is timed. The new empty window is made while timing is paused.
        s.PauseTiming();
        b.fresh();
        s.ResumeTiming();
        b.build();
    }
    s.counters["bindings"] = double(b.host->bindings.size());
}

void BM_RefreshPassChangedValues(benchmark::State& s)
{
    Bench& b = bench();
    // Each case starts from its own window, whatever an earlier case left built.
    b.fresh();
    b.build();
    int round = 0;
    for (auto _ : s) {
        s.PauseTiming();
        // All 500 values change outside the timing, so the timed pass writes every binding.
        b.setAll(++round);
        s.ResumeTiming();
        TimerShowValTimer(*b.host);
    }
    s.counters["bindings"] = double(b.host->bindings.size());
}

void BM_RefreshPassUnchangedValues(benchmark::State& s)
{
    Bench& b = bench();
    b.fresh();
    b.build();
    // One untimed pass shows the values, so every timed pass finds nothing changed.
    b.setAll(1);
    TimerShowValTimer(*b.host);
    for (auto _ : s) TimerShowValTimer(*b.host);
    s.counters["bindings"] = double(b.host->bindings.size());
}

// Five iterations keep the slow build case short.
BENCHMARK(BM_BuildPanelOf500Items)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RefreshPassChangedValues)->Unit(benchmark::kMillisecond);
// Microseconds, since an unchanged pass is expected to take a small fraction of a millisecond.
BENCHMARK(BM_RefreshPassUnchangedValues)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // A caller's choice of platform is kept; otherwise Qt draws offscreen and needs no display.
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::BenchGoals goals;
    goals.run();
    benchmark::Shutdown();
    // The Bench's widgets are freed while the application object still exists. Its database
    // connection is closed only after that.
    g_bench.reset();
    ConfigDatabase::close(Connection);
    // a small fraction of the tick: a fifth
    goals.atMost("unchanged refresh pass ms", goals.milliseconds("BM_RefreshPassUnchangedValues"), 20, 40);
    // Nonzero when a case ended with an error or the unchanged pass took over 40 ms.
    return goals.result();
}
