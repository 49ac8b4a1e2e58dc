// One whole tick of the program over 10,000 device variables, every
// variable logged on every update and published with QoS 0 on change to a
// real mosquitto on 127.0.0.1, 2,000 program formulas over them, and 2,000
// bindings (500 items with a gauge, a value box and a strip chart, and 500
// labels) on a shown offscreen panel.
//
// A tick runs, as the event loop runs the timers that are due together:
// the device values stored by the poll's store convention (the register
// reads themselves are bench_poll's), each queued as a history row and
// published when it changed; the program-variable timer over its 2,000
// formulas; the value refresh; then the loop itself until the repaint and
// the socket writes it was handed are done. The queued history rows are
// taken away between ticks (the history writer's part).
//
//   tick/all_changed    every device value differs from the last tick
//   tick/one_percent    100 of them differ; all 10,000 are still stored,
//                       logged and offered to the publish
//   tick/one_percent_scheduled_logging
//                       the same, with the variables logged by their log
//                       schedules (the history logger's own timer, outside
//                       the tick) instead of on every update, as most
//                       configurations log them: no history row per store
// The times are the main thread's CPU time (median_ms and one per part),
// with the wall time of the whole tick beside them (wall_median_ms).
// Goal: all changed under 50 ms per tick (median), one percent under 5 ms
// (the scheduled-logging figure is given beside it, without a goal of its own).
#include "BenchGoals.h"
#include "MqttTestKit.h"
#include "SchemaScript.h"
#include "BenchPanel.h"
#include "common/RunState.h"
#include "dashboard/PanelHost.h"
#include "dashboard/RebuildDashboard.h"
#include "dashboard/ValueRefresh.h"
#include "engine/ProgramVariables.h"
#include "engine/TimerParsers.h"
#include "peers/MosquittoPeer.h"
#include "platform/ConfigDatabase.h"
#include "platform/MarkedTimer.h"
#include "registry/ValueProducer.h"

#include <QElapsedTimer>
#include <QScrollArea>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>

using namespace qr;

namespace {

constexpr int DeviceVariables = 10000;
constexpr int ProgramFormulas = 2000;
constexpr int Items = 500; // 2,000 bindings
const QString Connection = QStringLiteral("bench_tick");

double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

QString deviceName(int n) { return QStringLiteral("D%1").arg(n); }

QString panelScript() { return bench::benchPanelScript(QStringLiteral("Tick"), QStringLiteral("D"), Items); }

// Counts the paint events of the panel's widgets (only while a check runs).
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

struct Tick {
    QTemporaryDir dir;
    std::unique_ptr<test::MosquittoPeer> broker;
    std::unique_ptr<test::ClientRig> rig;
    TimerParsers parsers;
    ValueList dataNew;
    std::unique_ptr<ProgramVariables> program;
    std::unique_ptr<MarkedTimer> programTimer;
    std::unique_ptr<QWidget> window;
    ComponentList components;
    PanelHost* host = nullptr;
    QStringList low, high;            // the two values of each device variable
    std::vector<const QString*> now; // what the device offers this tick
    int round = 0;

    VariableRegistry& registry() { return rig->registry; }

    void start()
    {
        broker = std::make_unique<test::MosquittoPeer>();
        rig = std::make_unique<test::ClientRig>();
        VariableRegistry& r = registry();
        auto& devices = r.DeviceTables[size_t(ValueKind::Float)];
        for (int n = 1; n <= DeviceVariables; ++n) {
            DeviceVariableRecord rec;
            rec.Notes = deviceName(n);
            rec.DataDisplay = QStringLiteral("Float");
            rec.PublishName = QStringLiteral("tick/") + rec.Notes;
            rec.LogEveryUpdate = true;
            rec.ValueIndex = r.appendBoth(rec.Notes, QStringLiteral("0"), QStringLiteral("0"));
            r.SaveDataList.append(rec.Notes, QString::number(n));
            devices.push_back(rec);
            low << QString::number(n % 1000 + 0.25);
            high << QString::number(n % 1000 + 0.75);
        }
        auto& formulas = r.ProgramTables[size_t(ValueKind::Float)];
        for (int n = 1; n <= ProgramFormulas; ++n) {
            VariableRecord rec;
            rec.Notes = QStringLiteral("P%1").arg(n);
            rec.DataDisplay = QStringLiteral("Float");
            rec.Scaling = deviceName(n) + QStringLiteral("*2+1");
            rec.ValueIndex = r.appendBoth(rec.Notes, QStringLiteral("0"), QStringLiteral("0"));
            formulas.push_back(rec);
        }
        for (int i = 0; i < DeviceVariables; ++i) now.push_back(&low[i]);

        rig->client->start(test::planFor(broker->host(), broker->port()));
        if (!test::waitUntil([&] { return rig->connected() && rig->client->keepAliveTimer()->enabled(); }, 10000))
            throw std::runtime_error("the client did not connect to mosquitto");
        program = std::make_unique<ProgramVariables>(r, parsers, dataNew);
        program->setPublisher(rig->client.get());
        programTimer = std::make_unique<MarkedTimer>(ProgramVariables::timerName(ValueKind::Float), 100, MarkedTimer::Kind::Paced);
        programTimer->setTag(tag::Running);

        const QString path = dir.filePath(QStringLiteral("Quantrove.mdb"));
        QString error;
        if (!schema::createDatabase(path, schema::Kind::Config, false, &error)) throw std::runtime_error(error.toStdString());
        QSqlDatabase db = ConfigDatabase::open(Connection, path);
        if (!schema::runScript(db, panelScript(), &error)) throw std::runtime_error(error.toStdString());
        rig->state.CurrentPanelID = 1;
        rig->state.ChartFeedReady = true;
        rig->state.PanelReady = true;

        window = std::make_unique<QWidget>();
        auto* panel = new QScrollArea(window.get());
        auto* surface = new QWidget;
        surface->resize(1400, 1100);
        panel->setWidget(surface);
        panel->resize(1200, 800);
        components.add(panel, QStringLiteral("DashboardPanel"));
        auto* refreshTimer = new MarkedTimer(QStringLiteral("TimerShowVal"), 100, MarkedTimer::Kind::Paced, window.get());
        refreshTimer->setTag(tag::Running);
        host = new PanelHost(window.get());
        host->components = &components;
        host->surface = surface;
        host->panel = panel;
        host->connectionName = Connection;
        host->registry = &r;
        host->state = &rig->state;
        host->refreshTimer = refreshTimer;
        window->resize(1200, 800);
        window->show();
        RebuildDashboard(*host);
        BindWidgetValueIndexes(*host);
        if (host->bindings.size() != 2000) throw std::runtime_error("the panel does not have 2,000 bindings");
        idle();
    }

    void stop()
    {
        if (rig) rig->client->stop();
        host = nullptr;
        window.reset();
        program.reset();
        programTimer.reset();
        rig.reset();
        broker.reset();
        ConfigDatabase::close(Connection);
    }

    // Every device variable logged on every update, or none (then each is
    // logged by its schedule, which no tick does).
    void logEveryUpdate(bool on)
    {
        for (DeviceVariableRecord& rec : registry().DeviceTables[size_t(ValueKind::Float)]) rec.LogEveryUpdate = on;
    }

    // The next tick's device values: every one flips, or only every 100th.
    void nextValues(bool all)
    {
        ++round;
        for (int i = 0; i < DeviceVariables; ++i)
            if (all || i % 100 == round % 100) now[size_t(i)] = now[size_t(i)] == &low[i] ? &high[i] : &low[i];
    }

    // The value side of a device poll pass.
    void produce()
    {
        VariableRegistry& r = registry();
        auto& devices = r.DeviceTables[size_t(ValueKind::Float)];
        for (size_t i = 0; i < devices.size(); ++i) {
            DeviceVariableRecord& rec = devices[i];
            const QString& text = *now[i];
            r.store(rec.ValueIndex, text);
            if (rec.LogEveryUpdate) queueHistoryRow(r, rec.Notes, text);
            publishOnChange(rec, int(i), r, rig->client.get());
        }
        r.ValuesProduced = true;
    }

    // The loop until nothing it was handed is left (repaint, socket writes).
    static void idle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }

    struct Phases {
        double produce = 0, program = 0, refresh = 0, loop = 0, wall = 0;
        double total() const { return produce + program + refresh + loop; }
    };

    // The main thread's CPU time of each part (the machine may be shared:
    // the wall time of the whole tick is kept beside it).
    Phases tick()
    {
        Phases p;
        QElapsedTimer wall;
        wall.start();
        double t = cpuMs();
        auto lap = [&t] {
            const double n = cpuMs();
            const double d = n - t;
            t = n;
            return d;
        };
        produce();
        p.produce = lap();
        program->tick(ValueKind::Float, *programTimer);
        p.program = lap();
        TimerShowValTimer(*host);
        p.refresh = lap();
        idle();
        p.loop = lap();
        p.wall = double(wall.nsecsElapsed()) / 1e6;
        return p;
    }

    // Outside the timing: the history writer's share, and the broker catching up.
    void between()
    {
        registry().LogQueue.removeFirst(registry().LogQueue.size());
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};

Tick* g_tick = nullptr;

double median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void runTicks(benchmark::State& state, bool all)
{
    Tick& k = *g_tick;
    std::vector<double> total, produce, program, refresh, loop, wall;
    for (auto _ : state) {
        k.nextValues(all);
        const Tick::Phases p = k.tick();
        state.SetIterationTime(p.total() / 1e3);
        total.push_back(p.total());
        produce.push_back(p.produce);
        program.push_back(p.program);
        refresh.push_back(p.refresh);
        loop.push_back(p.loop);
        wall.push_back(p.wall);
        state.PauseTiming();
        k.between();
        state.ResumeTiming();
    }
    state.counters["median_ms"] = median(total);
    state.counters["wall_median_ms"] = median(wall);
    state.counters["produce_ms"] = median(produce);
    state.counters["program_ms"] = median(program);
    state.counters["refresh_ms"] = median(refresh);
    state.counters["loop_ms"] = median(loop);
}

void allChanged(benchmark::State& state) { runTicks(state, true); }
void onePercent(benchmark::State& state) { runTicks(state, false); }
void onePercentScheduledLogging(benchmark::State& state)
{
    g_tick->logEveryUpdate(false);
    runTicks(state, false);
    g_tick->logEveryUpdate(true);
}

// One checked tick: the values, the formulas, the queued rows and the
// repaint are all there, so the timed ticks do the whole work.
bool check(Tick& k)
{
    PaintCounter counter;
    qApp->installEventFilter(&counter);
    k.nextValues(true);
    k.registry().LogQueue.removeFirst(k.registry().LogQueue.size());
    k.tick();
    qApp->removeEventFilter(&counter);
    const VariableRegistry& r = k.registry();
    const bool values = r.IsiData(r.indexOf(QStringLiteral("D7"))) == *k.now[6];
    const bool formula = r.IsiData(r.indexOf(QStringLiteral("P7"))) == QString::number(k.now[6]->toDouble() * 2 + 1);
    const bool logged = r.LogQueue.size() == size_t(DeviceVariables);
    if (!values || !formula || !logged || counter.paints == 0) {
        std::fprintf(stderr, "bench_tick: check failed (values %d, formula %d '%s', logged %d, paints %d)\n", values, formula,
                     qPrintable(r.IsiData(r.indexOf(QStringLiteral("P7")))), logged, counter.paints);
        return false;
    }
    k.between();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    test::ensureApp();
    auto tick = std::make_unique<Tick>();
    g_tick = tick.get();
    int rc = 0;
    try {
        tick->start();
        if (!check(*tick)) rc = 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_tick: %s\n", e.what());
        rc = 1;
    }
    if (rc == 0) {
        benchmark::RegisterBenchmark("tick/all_changed", allChanged)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);
        benchmark::RegisterBenchmark("tick/one_percent", onePercent)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(100);
        benchmark::RegisterBenchmark("tick/one_percent_scheduled_logging", onePercentScheduledLogging)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(100);
        benchmark::Initialize(&argc, argv);
        bench::BenchGoals goals;
        goals.run();
        benchmark::Shutdown();
        goals.atMost("tick, all changed, median ms", goals.counter("tick/all_changed", "median_ms"), 50, 100);
        goals.atMost("tick, one percent changed, median ms", goals.counter("tick/one_percent", "median_ms"), 5, 10);
        rc = goals.result();
    }
    // everything that talks to Qt goes before the application object
    tick->stop();
    tick.reset();
    g_tick = nullptr;
    return rc;
}
