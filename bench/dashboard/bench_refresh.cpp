// The value refresh with its repaint at 1,000, 2,000, 8,000, 10,000 and 100,000 bindings
// on one shown offscreen panel: every bound value changes, the refresh
// writes the widgets, the event loop repaints them. The panel holds the
// bound widgets in a grid (gauges of every painted kind, value boxes and
// labels):
//   refresh/with_repaint   a window of 1200 x 800 scrolled to the top of the
//                          panel, so about 1,000 of the widgets are seen
//   refresh/all_shown      a window as tall as the panel: every widget is seen
// The cost should grow linearly with the number of changed bindings
// (ns_per_binding stays flat; goal: 8,000 at most 10 times the cost of
// 1,000 in both, checked at the end: the program fails at twice that).
// Times are the main thread's CPU time; one pass before them warms the
// caches of glyphs and pictures.
#include "BenchGoals.h"
#include "common/RunState.h"
#include "dashboard/PanelHost.h"
#include "dashboard/ValueRefresh.h"
#include "dashboard/WidgetBinding.h"
#include "platform/ComponentList.h"
#include "platform/MarkedTimer.h"
#include "registry/VariableRegistry.h"
#include "widgets/AnalogGauge.h"
#include "widgets/AngularMeter.h"
#include "widgets/ProgressBar.h"
#include "widgets/ProgressWheel.h"
#include "widgets/SmoothGauge.h"
#include "widgets/TrackBar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <utility>
#include <memory>

using namespace qr;

namespace {

constexpr int CellWidth = 40, CellHeight = 24, Columns = 30;

// Milliseconds of the fastest pass (refresh and repaint), by kind and number
// of bindings: the check compares these, which a busy machine disturbs least.
std::map<std::pair<bool, int>, double> g_passMs;

// The main thread's CPU time (the machine may be shared).
double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

struct Panel {
    std::unique_ptr<QWidget> window;
    ComponentList components;
    RunState state;
    VariableRegistry registry;
    PanelHost* host = nullptr;
    QStringList low, high;
    int round = 0;

    Panel(int bindings, bool allShown)
    {
        window = std::make_unique<QWidget>();
        auto* panel = new QScrollArea(window.get());
        auto* surface = new QWidget;
        surface->resize(Columns * CellWidth, (bindings / Columns + 1) * CellHeight);
        panel->setWidget(surface);
        const int height = allShown ? surface->height() : 800;
        panel->resize(1200, height);
        components.add(panel, QStringLiteral("DashboardPanel"));
        auto* timer = new MarkedTimer(QStringLiteral("TimerShowVal"), 100, MarkedTimer::Kind::Paced, window.get());
        timer->setTag(tag::Running);
        host = new PanelHost(window.get());
        host->components = &components;
        host->surface = surface;
        host->panel = panel;
        host->registry = &registry;
        host->state = &state;
        host->refreshTimer = timer;
        state.PanelReady = true;
        state.ChartFeedReady = true;
        host->bindings.reserve(size_t(bindings));
        for (int i = 1; i <= bindings; ++i) {
            const QString name = QStringLiteral("V%1").arg(i);
            WidgetBinding b;
            b.Notes = name;
            b.DataDisplay = QStringLiteral("Float");
            b.TagDataFormat = QStringLiteral("0.00");
            b.ValueIndex = registry.appendBoth(name, QStringLiteral("0"), QStringLiteral("0"));
            QWidget* w = nullptr;
            switch (i % 8) {
            case 0: b.GaugeType = gaugeTypeText(GaugeKind::ProgressBar); w = new ProgressBar(surface); break;
            case 1: b.GaugeType = gaugeTypeText(GaugeKind::TrackBar); w = new TrackBar(surface); break;
            case 2: b.GaugeType = gaugeTypeText(GaugeKind::AnalogBar); w = new AnalogGauge(surface); break;
            case 3: b.GaugeType = gaugeTypeText(GaugeKind::CircleBar); w = new ProgressWheel(surface); break;
            case 4: b.GaugeType = gaugeTypeText(GaugeKind::GaugeBar); w = new SmoothGauge(surface); break;
            case 5: b.GaugeType = gaugeTypeText(GaugeKind::Compass); w = new AngularMeter(surface); break;
            case 6: w = new QLineEdit(surface); break;
            default: w = new QLabel(surface); break;
            }
            w->setGeometry(((i - 1) % Columns) * CellWidth, ((i - 1) / Columns) * CellHeight, CellWidth - 2, CellHeight - 2);
            if (b.GaugeType.isEmpty()) {
                b.EnableOutput = true;
                b.OutputComponent = components.add(w, QStringLiteral("ItemTagData%1").arg(i));
            } else {
                b.EnableGauge = true;
                b.GaugeComponent = components.add(w, QStringLiteral("Gauge%1").arg(i));
            }
            b.derive();
            host->bindings.push_back(b);
            low << QString::number(i % 90 + 0.25);
            high << QString::number(i % 90 + 5.75);
        }
        window->resize(1200, height);
        window->show();
        idle();
    }

    void setAll()
    {
        ++round;
        const QStringList& v = round % 2 ? high : low;
        for (int i = 0; i < v.size(); ++i) registry.store(i + 1, v[i]);
    }

    static void idle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
};

void refreshWithRepaint(benchmark::State& state, bool allShown)
{
    const int n = int(state.range(0));
    auto panel = std::make_unique<Panel>(n, allShown);
    panel->setAll();
    TimerShowValTimer(*panel->host);
    Panel::idle();
    double refresh = 0, repaint = 0, fastest = 0;
    for (auto _ : state) {
        panel->setAll();
        const double start = cpuMs();
        TimerShowValTimer(*panel->host);
        const double written = cpuMs();
        Panel::idle();
        const double end = cpuMs();
        refresh += written - start;
        repaint += end - written;
        state.SetIterationTime((end - start) / 1e3);
        if (fastest == 0 || end - start < fastest) fastest = end - start;
    }
    const double iterations = double(state.iterations());
    state.counters["bindings"] = n;
    state.counters["refresh_ms"] = refresh / iterations;
    state.counters["repaint_ms"] = repaint / iterations;
    state.counters["ns_per_binding"] = (refresh + repaint) * 1e6 / iterations / n;
    g_passMs[{allShown, n}] = fastest;
    panel.reset();
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::RegisterBenchmark("refresh/with_repaint", refreshWithRepaint, false)
        ->Arg(1000)->Arg(2000)->Arg(8000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    // building 100,000 widgets takes most of this case's time: one pass
    benchmark::RegisterBenchmark("refresh/with_repaint", refreshWithRepaint, false)
        ->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
    benchmark::RegisterBenchmark("refresh/all_shown", refreshWithRepaint, true)
        ->Arg(1000)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    benchmark::Initialize(&argc, argv);
    bench::BenchGoals goals;
    goals.run();
    benchmark::Shutdown();
    for (const bool allShown : {false, true}) {
        const auto small = g_passMs.find({allShown, 1000}), large = g_passMs.find({allShown, 8000});
        const double ratio = small == g_passMs.end() || large == g_passMs.end() ? bench::BenchGoals::missing()
                                                                                : large->second / small->second;
        // linear is 8; the fastest pass of 1,000 bindings is short enough for
        // a loaded machine to move the ratio by half, so it fails only at
        // twice the goal, as the other benches do (a cost growing with the
        // square of the bindings gives 64)
        goals.atMost(std::string(allShown ? "refresh/all_shown" : "refresh/with_repaint") + ": 8,000 bindings / 1,000",
                     ratio, 10, 20);
    }
    return goals.result();
}
