// Building a panel of 50 pictures, 200 labels and 4 strip charts that start
// with 1,000 history rows each from a local MariaDB server (goal: the main
// thread's own work under 300 ms, so an operator does not notice the
// switch), beside the same panel with no history server ready (the charts
// start with one point).
#include "BenchGoals.h"
#include "SchemaScript.h"
#include "common/RunState.h"
#include "dashboard/ChartPrefill.h"
#include "dashboard/PanelHost.h"
#include "dashboard/RebuildDashboard.h"
#include "history/HistorySetup.h"
#include "peers/MariaDbPeer.h"
#include "platform/ComponentList.h"
#include "platform/ConfigDatabase.h"
#include "platform/Dialogs.h"
#include "platform/MarkedTimer.h"
#include "registry/VariableRegistry.h"

#include <QApplication>
#include <QImage>
#include <QScrollArea>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace qr;

namespace {

// Each chart reads RowsPerChart rows, and fillHistory writes twice that many per chart.
constexpr int Pictures = 50, Labels = 200, Charts = 4, RowsPerChart = 1000;
const QString Connection = QStringLiteral("bench");

// Pictures cycle through five files on a grid of ten per row, 70 px apart, with every odd one
// transparent. For i = 23 that is pump3.png at (210, 140), transparent.
QString panelScript()
{
    QString s = QStringLiteral("INSERT INTO TagPanel (PanelID, PanelName) VALUES (1, 'Bench');\n");
    for (int i = 1; i <= Pictures; ++i)
        s += QStringLiteral("INSERT INTO TagImages (PanelID, ID, ImageNotes, ImageLocation, PosX, PosY, Visible, Transparent) "
                            "VALUES (1, %1, 'p', 'pics/pump%2.png', %3, %4, 1, %5);\n")
                 .arg(i)
                 .arg(i % 5)
                 .arg((i % 10) * 70)
                 .arg((i / 10) * 70)
                 .arg(i % 2);
    // Each chart variable has DataLogger set and its own TagItem. Chart i sits at x = (i - 1) *
    // 260, y = 400, giving a row of four 250-px charts.
    for (int i = 1; i <= Charts; ++i) {
        s += QStringLiteral("INSERT INTO TagVariable (ID, Notes, DataDisplay, DataLogger) VALUES (%1, 'C%1', 'Float', 1);\n").arg(i);
        s += QStringLiteral("INSERT INTO TagItem (PanelID, ID, Notes, DataDisplay, EnableCharting, ChartName, MinValue, MaxValue, "
                            "ChartX, ChartY, Width, Height) VALUES (1, %1, 'C%1', 'Float', 1, '', 0, 2000, %2, 400, 250, 120);\n")
                 .arg(i)
                 .arg((i - 1) * 260);
    }
    // Every fourth label is bound to a chart variable and the rest have empty Notes. For i = 8, 8
    // / 4 % 4 + 1 = 3 gives "@=C3". Labels run 20 to a row from y = 560.
    for (int i = 1; i <= Labels; ++i)
        s += QStringLiteral("INSERT INTO TagLabel (PanelID, ID, TagCaption, Notes, PosX, PosY, TagFontSize) "
                            "VALUES (1, %1, 'Label %1', '%2', %3, %4, 9);\n")
                 .arg(i)
                 .arg(i % 4 == 0 ? QStringLiteral("@=C%1").arg(i / 4 % Charts + 1) : QString())
                 .arg((i % 20) * 60)
                 .arg(560 + (i / 20) * 22);
    return s;
}

struct Bench {
    QTemporaryDir dir;
    test::MariaDbPeer peer;
    HistoryServerSettings history;
    std::unique_ptr<QWidget> window;
    ComponentList components;
    RunState state;
    VariableRegistry registry;
    PanelHost* host = nullptr;

    Bench()
    {
        const QString path = dir.filePath(QStringLiteral("Quantrove.mdb"));
        QString error;
        if (!schema::createDatabase(path, schema::Kind::Config, false, &error)) qFatal("%s", qPrintable(error));
        QSqlDatabase db = ConfigDatabase::open(Connection, path);
        if (!schema::runScript(db, panelScript(), &error)) qFatal("%s", qPrintable(error));
        // The images are written under the temporary folder because ImageLocation is relative and
        // ProgramFolder points there. The five files cover i % 5 = 0..4.
        QDir(dir.path()).mkpath(QStringLiteral("pics"));
        for (int i = 0; i < 5; ++i) {
            QImage image(64, 64, QImage::Format_RGB888);
            image.fill(qRgb(40 * i, 120, 200));
            image.save(dir.filePath(QStringLiteral("pics/pump%1.png").arg(i)));
        }
        // The history settings come from the peer server, so the charts' prefill reads the rows
        // fillHistory writes.
        history.Server = peer.host();
        history.Port = peer.port();
        history.User = peer.user();
        history.Password = peer.password();
        history.Database = QStringLiteral("DataLog");
        ScriptedDialogs boxes;
        // Without the history database neither case measures what it names, so the program stops.
        if (!history::CreateDatabase(history, boxes)) qFatal("history database not created");
        fillHistory();
        state.ProgramFolder = dir.path() + QLatin1Char('/');
        state.CurrentPanelID = 1;
        // Set here for the first build; buildPanel overwrites it for each case.
        state.HistoryServerReady = true;
        fresh();
    }

    void fillHistory()
    {
        {
            // The inner block destroys db and q before removeDatabase runs, since Qt warns and
            // keeps the connection while a QSqlDatabase handle to it still exists.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("fill"));
            peer.applyTo(db, history.Database);
            if (!db.open()) qFatal("history server not reached");
            QSqlQuery q(db);
            for (int c = 1; c <= Charts; ++c) {
                // More rows than a chart reads, so the limit does its work.
                QString insert = QStringLiteral("INSERT INTO taglog (ID, DataDateTime, DataValue) VALUES ");
                // One multi-row INSERT per chart, timestamps k seconds after a fixed start. Values
                // are (k * 7 % 1000) + 0.5, e.g. k = 150 gives 50.5, so they stay between 0.5 and
                // 999.5, under the charts' MaxValue of 2000.
                for (int k = 0; k < 2 * RowsPerChart; ++k)
                    insert += QStringLiteral("%1(%2, DATE_ADD('2026-12-01', INTERVAL %3 SECOND), %4)")
                                  .arg(k ? QStringLiteral(",") : QString())
                                  .arg(c)
                                  .arg(k)
                                  .arg((k * 7 % 1000) + 0.5);
                // A failed insert stops the program rather than timing charts with fewer rows.
                if (!q.exec(insert)) qFatal("history rows not written");
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    }

    void fresh()
    {
        window = std::make_unique<QWidget>();
        auto* panel = new QScrollArea(window.get());
        auto* surface = new QWidget;
        surface->resize(1400, 1100);
        panel->setWidget(surface);
        panel->resize(1200, 800);
        components = ComponentList();
        components.add(panel, QStringLiteral("DashboardPanel"));
        host = new PanelHost(window.get());
        host->components = &components;
        host->surface = surface;
        host->panel = panel;
        host->connectionName = Connection;
        host->registry = &registry;
        host->state = &state;
        // Each new host gets the prefill again because the previous host was destroyed with its
        // window.
        installChartPrefill(*host, history);
        window->resize(1200, 800);
        window->show();
    }
};

// Made on first use and freed in main() while the application object still
// exists: its widgets and database connections must go before Qt does.
std::unique_ptr<Bench> g_bench;

Bench& bench()
{
    if (!g_bench) g_bench = std::make_unique<Bench>();
    return *g_bench;
}

void buildPanel(benchmark::State& s, bool historyReady)
{
    Bench& b = bench();
    // Set before the loop, so every iteration of a case builds with the same history readiness.
    b.state.HistoryServerReady = historyReady;
    for (auto _ : s) {
        s.PauseTiming();
        b.fresh();
        s.ResumeTiming();
        RebuildDashboard(*b.host);
    }
    // Counted from the last build's component list, so both cases can be compared.
    s.counters["widgets"] = double(b.components.count());
}

void BM_BuildPicturesLabelsPrefilledCharts(benchmark::State& s) { buildPanel(s, true); }
void BM_BuildPicturesLabelsChartsWithoutHistory(benchmark::State& s) { buildPanel(s, false); }

// A fixed ten iterations, since each prefilled build makes queries to the history server.
BENCHMARK(BM_BuildPicturesLabelsPrefilledCharts)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_BuildPicturesLabelsChartsWithoutHistory)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    // Unless the caller chose a platform, Qt draws offscreen and needs no display.
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::BenchGoals goals;
    goals.run();
    benchmark::Shutdown();
    // The Bench goes while QApplication still exists, taking its widgets, the peer and its
    // temporary folder with it.
    g_bench.reset();
    // Judged on the main thread's own CPU: the wall time adds the history
    // server's share and whatever else the machine runs, many times over on
    // a loaded one, while a slower build of the program's own shows here.
    goals.atMost("build with prefilled charts, main thread's CPU ms",
                 goals.cpuMilliseconds("BM_BuildPicturesLabelsPrefilledCharts"), 300, 600);
    // Nonzero when a case ended with an error or the main thread's CPU time per build exceeded 600
    // ms.
    return goals.result();
}
