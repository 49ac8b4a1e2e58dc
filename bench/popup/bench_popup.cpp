// Opening and closing a pop-up panel window of 200 widgets (50 items, each a
// gauge, a value box and a strip chart, and 50 bound labels), 100 times:
// the time per open (build, one refresh pass, close, free) and what is left
// afterwards: the growth of the resident memory and of the widgets alive.
#include "BenchGoals.h"
#include "BenchPanel.h"
#include "SchemaScript.h"
#include "common/RunState.h"
#include "platform/ConfigDatabase.h"
#include "popup/PopUpOpen.h"
#include "registry/VariableRegistry.h"
#include "registry/WritePaths.h"
#include "widgets/web/WebView.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

using namespace qr;

namespace {

constexpr int Items = 50; // four bindings and four widgets each
const QString Connection = QStringLiteral("bench");

// Resident memory in KiB, after the allocator gave back what it keeps free.
long residentKiB()
{
    malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

struct Bench {
    QTemporaryDir dir;
    RunState state;
    VariableRegistry registry;
    WritePaths writes{registry};
    QWidget main;
    PopUpServices services;

    Bench()
    {
        const QString path = dir.filePath(QStringLiteral("Quantrove.mdb"));
        QString error;
        if (!schema::createDatabase(path, schema::Kind::Config, false, &error)) qFatal("%s", qPrintable(error));
        QSqlDatabase db = ConfigDatabase::open(Connection, path);
        if (!schema::runScript(db, bench::benchPanelScript(QStringLiteral("Bench"), QStringLiteral("V"), Items), &error))
            qFatal("%s", qPrintable(error));
        for (int i = 1; i <= Items; ++i)
            registry.appendBoth(QStringLiteral("V%1").arg(i), QString::number(i), QString::number(i));
        main.resize(1200, 800);
        services.connectionName = Connection;
        services.registry = &registry;
        services.state = &state;
        services.writes = &writes;
        services.mainWindow = &main;
    }

    // One open, one refresh pass, the close, and the deferred free.
    void openAndClose()
    {
        TForm18* f = openPopUpPanel(services, PopUpOpening{PopUpRequestGeometry{1, 600, 900, 0, 0}, false, false, {}});
        f->Timer1->fire();
        benchmark::DoNotOptimize(f->components().count());
        f->close();
        settle();
    }

    // What the event loop does between two opens: the posted events (show,
    // layout, paint requests), then the deferred frees.
    static void settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

Bench* theBench = nullptr;

void BM_OpenAndClosePopUp(benchmark::State& st)
{
    Bench& b = *theBench;
    for (int i = 0; i < 10; ++i) b.openAndClose(); // caches and first-use allocations
    const long rssBefore = residentKiB();
    const qsizetype widgetsBefore = QApplication::allWidgets().size();
    int components = 0;
    {
        TForm18* f = openPopUpPanel(b.services, PopUpOpening{PopUpRequestGeometry{1, 600, 900, 0, 0}, false, false, {}});
        components = f->components().count();
        f->close();
        Bench::settle();
    }
    for (auto _ : st) b.openAndClose();
    st.counters["components"] = components;
    st.counters["rss_growth_KiB"] = double(residentKiB() - rssBefore);
    st.counters["widgets_left"] = double(QApplication::allWidgets().size() - widgetsBefore);
    st.counters["windows_left"] = double(TForm18::openWindows().size());
}
BENCHMARK(BM_OpenAndClosePopUp)->Iterations(100)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    prepareWebEngine();
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Bench bench;
    theBench = &bench;
    benchmark::Initialize(&argc, argv);
    bench::BenchGoals goals;
    goals.run();
    benchmark::Shutdown();
    theBench = nullptr;
    // nothing left behind by 100 opens
    goals.atMost("widgets left", goals.counter("BM_OpenAndClosePopUp", "widgets_left"), 0, 0);
    goals.atMost("windows left", goals.counter("BM_OpenAndClosePopUp", "windows_left"), 0, 0);
    return goals.result();
}
