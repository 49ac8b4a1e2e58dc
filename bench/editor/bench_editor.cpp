// Entering the editor ("Edit Panel": the halt, the placeholders, the side
// panel and its pages) and leaving it ("Run Quantrove": the dashboard,
// registry, links and timers made again) on a whole shell whose panel has
// 125 items of the shared bench panel: a gauge, a value box and a strip
// chart each, and a label, about 500 widgets in all. Offscreen, no peers.
//
//   editor/enter_leave   enter_ms and leave_ms: the median wall time of
//                        each half over the iterations; widgets: the
//                        run-time widgets on the panel.
// Goal: each under 1 s.
#include "BenchGoals.h"
#include "BenchPanel.h"
#include "SchemaScript.h"
#include "dashboard/PanelHost.h"
#include "platform/ConfigDatabase.h"
#include "platform/Dialogs.h"
#include "platform/Notices.h"
#include "shell/ExceptionPolicy.h"
#include "shell/RunQuantrove.h"
#include "shell/Shell.h"
#include "shell/Startup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace qr;

namespace {

constexpr int Items = 125;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void EnterAndLeave(benchmark::State& state)
{
    QTemporaryDir dir;
    QString error;
    if (!schema::createDatabase(dir.filePath("Quantrove.mdb"), schema::Kind::Config, false, &error)) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    {
        QSqlDatabase db = ConfigDatabase::open(QStringLiteral("bench"), dir.filePath("Quantrove.mdb"));
        schema::runScript(db, bench::benchPanelScript(QStringLiteral("Bench"), QStringLiteral("V"), Items), &error);
    }
    ConfigDatabase::close(QStringLiteral("bench"));
    Dialogs::install(std::make_shared<ScriptedDialogs>());
    Notices::install(std::make_shared<RecordedNotices>());

    auto shell = std::make_unique<Shell>(dir.path());
    installExceptionPolicy(*shell, [](int) {});
    shell->windows.online = [] { return true; };
    shell->windows.endProgram = [] {};
    Startup(*shell).run();
    PanelHost* host = shell->main->findChild<PanelHost*>();
    int widgets = 0;
    for (QObject* o : shell->main->DashboardSurface->children()) widgets += o->isWidgetType() ? 1 : 0;

    std::vector<double> enter, leave;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        shell->services.EditPanel();
        QCoreApplication::processEvents();
        enter.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        Button1Click(*shell);
        QCoreApplication::processEvents();
        leave.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    state.counters["enter_ms"] = median(enter);
    state.counters["leave_ms"] = median(leave);
    state.counters["widgets"] = widgets;
    state.counters["bindings"] = host ? double(host->bindings.size()) : 0;
    std::printf("editor: %d widgets, enter %.1f ms, leave %.1f ms (medians of %zu)\n", widgets, median(enter), median(leave), enter.size());
    shell.reset();
    ConfigDatabase::close(DashboardConnection);
}

BENCHMARK(EnterAndLeave)->Name("editor/enter_leave")->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::BenchGoals goals;
    goals.run();
    benchmark::Shutdown();
    goals.atMost("editor enter ms", goals.counter("editor/enter_leave", "enter_ms"), 1000, 2000);
    goals.atMost("editor leave ms", goals.counter("editor/enter_leave", "leave_ms"), 1000, 2000);
    return goals.result();
}
