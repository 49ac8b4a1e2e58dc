// The outbox dispatcher draining 1,000 waiting REST rows to the python HTTP
// peer on 127.0.0.1: rows per second, and the longest the main thread was
// held meanwhile (the longest gap between the ticks of a 1 ms heartbeat
// timer, less the time the thread waited there for a CPU: a loaded machine
// lengthens the gaps by its run queue, a dispatcher that holds the thread
// lengthens them by its own work or wait). The dispatcher must never hold
// the 100 ms tick.
#include "BenchGoals.h"
#include "MainThreadHold.h"
#include "SchemaScript.h"
#include "notify/OutboxDispatcher.h"
#include "peers/HttpPeer.h"
#include "platform/ConfigDatabase.h"
#include "platform/MarkedTimer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

using namespace qr;

namespace {

constexpr int Rows = 1000;
const QString Connection = QStringLiteral("bench_outbox");

void BM_DrainOutbox(benchmark::State& state)
{
    QTemporaryDir dir;
    QString error;
    schema::createDatabase(dir.filePath("Quantrove.mdb"), schema::Kind::Config, false, &error);
    QSqlDatabase db = ConfigDatabase::open(Connection, dir.filePath("Quantrove.mdb"));
    test::HttpPeer server(QJsonObject{{"*", QJsonObject{{"status", 200}, {"body", "ok"}}}});
    {
        QSqlQuery q(db);
        q.prepare("INSERT INTO MailConfig (Host, Port, Account, LongName) VALUES (?, ?, 'POST', 'api/readings')");
        q.addBindValue(server.host());
        q.addBindValue(server.port());
        q.exec();
    }
    notify::OutboxDispatcher dispatcher(Connection);
    MarkedTimer timer(QStringLiteral("TimeEmail"), 100, MarkedTimer::Kind::Paced);
    timer.setHandler([&] { dispatcher.TimeEmailTimer(timer); });
    double rowsPerSecond = 0, longestStallMs = 0, longestGapMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        db.transaction();
        QSqlQuery q(db);
        q.prepare("INSERT INTO MailServer (IsSend, EmailSubject, SendTo, EmailBody) VALUES (0, 'REST', '', ?)");
        for (int i = 0; i < Rows; ++i) {
            q.addBindValue(QStringLiteral("{\"id\":%1,\"Level\":\"42.5\"}").arg(i));
            q.exec();
        }
        db.commit();
        server.clearRequests();
        state.ResumeTiming();

        QElapsedTimer clock;
        clock.start();
        test::Heartbeat heartbeat;
        timer.setTag(0);
        timer.setEnabled(true);
        // one run sends every waiting row
        bool ended = false;
        dispatcher.runEnded = [&] { ended = true; };
        while (!ended) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        const double seconds = clock.nsecsElapsed() / 1e9;
        timer.setEnabled(false);
        rowsPerSecond = Rows / seconds;
        longestStallMs = heartbeat.longestHeldMs();
        longestGapMs = heartbeat.longestGapMs();
        if (server.requests().size() != Rows) state.SkipWithError("not every row reached the server");
    }
    state.counters["rows_per_s"] = rowsPerSecond;
    state.counters["longest_stall_ms"] = longestStallMs;
    state.counters["longest_gap_ms"] = longestGapMs;
    db = {};
    ConfigDatabase::close(Connection);
}
BENCHMARK(BM_DrainOutbox)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same heartbeat for one second with nothing else to do: the machine's
// own delays, to read the stall above against.
void BM_IdleHeartbeat(benchmark::State& state)
{
    double longestStallMs = 0, longestGapMs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        test::Heartbeat heartbeat;
        while (clock.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        longestStallMs = heartbeat.longestHeldMs();
        longestGapMs = heartbeat.longestGapMs();
    }
    state.counters["longest_stall_ms"] = longestStallMs;
    state.counters["longest_gap_ms"] = longestGapMs;
}
BENCHMARK(BM_IdleHeartbeat)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::BenchGoals goals;
    goals.run();
    benchmark::Shutdown();
    // never holding the tick: the main thread's longest hold while draining
    goals.atMost("longest stall while draining ms", goals.counter("BM_DrainOutbox", "longest_stall_ms"), 100, 200);
    return goals.result();
}
