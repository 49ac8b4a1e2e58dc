// Many subscriptions: 40 sessions (logged in before the clock starts) each
// send 250 SUBSCRIBE packets of one variable's name at once, 10,000 in all;
// the figure is the time until every SUBACK is back and the broker's CPU in
// that time. Ours holds 10,000 variables V0..V9999; mosquitto takes the same
// filters. The sessions are one client process (BenchClients.h).
#include "BrokerBenchKit.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>

using namespace qr;
using namespace qr::bench;

namespace {

constexpr int StormSessions = 40;
constexpr int StormFilters = 250;

struct StormFigures {
    double seconds = -1;
    double cpuSeconds = 0;
};
StormFigures g_storm[2];

// pid: the broker's process (0: this one)
bool storm(benchmark::State& state, quint16 port, bool login, qint64 pid, int which)
{
    QProcess client;
    client.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--subscribe-storm"), QString::number(port), login ? QStringLiteral("writer") : QString(),
                  login ? QStringLiteral("secret") : QString(), QString::number(StormSessions), QString::number(StormFilters)});
    if (!waitUntil([&] { return client.canReadLine(); }, 120000)) return false;
    client.readLine();
    const double cpu0 = processCpuSeconds(pid);
    client.write("go\n");
    if (!waitUntil([&] { return client.state() == QProcess::NotRunning; }, 300000)) return false;
    StormFigures& f = g_storm[which];
    f.cpuSeconds = processCpuSeconds(pid) - cpu0;
    bool ok = false;
    f.seconds = client.readAll().trimmed().toLongLong(&ok) / 1e6;
    if (!ok) return false;
    report(state, which == 0 ? "subscribe quantrove" : "subscribe mosquitto", f.seconds, double(StormSessions) * StormFilters);
    state.counters["cpu_s"] = f.cpuSeconds;
    return true;
}

void Subscribe_Quantrove(benchmark::State& state)
{
    for (auto _ : state) {
        Ours ours(StormSessions * StormFilters);
        if (!storm(state, ours.port, true, 0, 0)) state.SkipWithError("the subscriptions did not all come back");
    }
}

void Subscribe_Mosquitto(benchmark::State& state)
{
    for (auto _ : state) {
        Mosquitto m;
        if (!storm(state, m.port, false, m.process.pid(), 1)) state.SkipWithError("the subscriptions did not all come back");
    }
}

} // namespace

BENCHMARK(Subscribe_Quantrove)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Subscribe_Mosquitto)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

namespace qr::bench {

void printSubscribeSummary(BenchGoals& goals)
{
    const StormFigures& o = g_storm[0];
    const StormFigures& m = g_storm[1];
    if (o.seconds <= 0 || m.seconds <= 0) return;
    goals.atMost("10,000 subscriptions, time / mosquitto's", o.seconds / m.seconds, 2, 4);
    std::printf("10,000 subscriptions: quantrove %.3f s (CPU %.2f s), mosquitto %.3f s (CPU %.2f s); time %.2fx, CPU %.2fx "
                "mosquitto's (goal <= 2x)\n",
                o.seconds, o.cpuSeconds, m.seconds, m.cpuSeconds, o.seconds / m.seconds,
                m.cpuSeconds > 0 ? o.cpuSeconds / m.cpuSeconds : 0.0);
}

} // namespace qr::bench
