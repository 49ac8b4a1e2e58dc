// Many subscriptions: 40 sessions (logged in before the clock starts) each
// send 250 variables' names at once, 10,000 in all, in SUBSCRIBE packets of
// one name each (the argument 1) or of 50 names each (50); the figure is the
// time until every SUBACK is back and the broker's CPU in that time. Ours
// holds 10,000 variables V0..V9999; mosquitto takes the same filters. The
// sessions are one client process (BenchClients.h).
#include "BrokerBenchKit.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>
#include <string>

using namespace qr;
using namespace qr::bench;

namespace {

constexpr int StormSessions = 40;
constexpr int StormFilters = 250;

struct StormFigures {
    double seconds = -1;
    double cpuSeconds = 0;
};
constexpr int PacketShapes[] = {1, 50}; // filters per SUBSCRIBE
// by shape, then ours and mosquitto's
StormFigures g_storm[2][2];

int shapeOf(int perPacket)
{
    return perPacket == PacketShapes[0] ? 0 : 1;
}

// pid: the broker's process (0: this one)
bool storm(benchmark::State& state, quint16 port, bool login, qint64 pid, int which, int perPacket)
{
    QProcess client;
    client.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--subscribe-storm"), QString::number(port), login ? QStringLiteral("writer") : QString(),
                  login ? QStringLiteral("secret") : QString(), QString::number(StormSessions), QString::number(StormFilters),
                  QString::number(perPacket)});
    if (!waitUntil([&] { return client.canReadLine(); }, 120000)) return false;
    client.readLine();
    const double cpu0 = processCpuSeconds(pid);
    client.write("go\n");
    if (!waitUntil([&] { return client.state() == QProcess::NotRunning; }, 300000)) return false;
    StormFigures& f = g_storm[shapeOf(perPacket)][which];
    f.cpuSeconds = processCpuSeconds(pid) - cpu0;
    bool ok = false;
    f.seconds = client.readAll().trimmed().toLongLong(&ok) / 1e6;
    if (!ok) return false;
    const std::string key = std::string("subscribe ") + (which == 0 ? "quantrove" : "mosquitto") + " " + std::to_string(perPacket) + " a packet";
    report(state, key.c_str(), f.seconds, double(StormSessions) * StormFilters);
    state.counters["cpu_s"] = f.cpuSeconds;
    return true;
}

void Subscribe_Quantrove(benchmark::State& state)
{
    for (auto _ : state) {
        Ours ours(StormSessions * StormFilters);
        if (!storm(state, ours.port, true, 0, 0, int(state.range(0)))) state.SkipWithError("the subscriptions did not all come back");
    }
}

void Subscribe_Mosquitto(benchmark::State& state)
{
    for (auto _ : state) {
        Mosquitto m;
        if (!storm(state, m.port, false, m.process.pid(), 1, int(state.range(0)))) state.SkipWithError("the subscriptions did not all come back");
    }
}

} // namespace

BENCHMARK(Subscribe_Quantrove)->Arg(PacketShapes[0])->Arg(PacketShapes[1])->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Subscribe_Mosquitto)->Arg(PacketShapes[0])->Arg(PacketShapes[1])->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

namespace qr::bench {

void printSubscribeSummary(BenchGoals& goals)
{
    for (const int perPacket : PacketShapes) {
        const StormFigures& o = g_storm[shapeOf(perPacket)][0];
        const StormFigures& m = g_storm[shapeOf(perPacket)][1];
        if (o.seconds <= 0 || m.seconds <= 0) continue;
        const std::string name = "10,000 subscriptions at " + std::to_string(perPacket) + " a packet";
        goals.atMost(name + ", time / mosquitto's", o.seconds / m.seconds, 2, 4);
        std::printf("%s: quantrove %.3f s (CPU %.2f s), mosquitto %.3f s (CPU %.2f s); time %.2fx, CPU %.2fx mosquitto's (goal <= 2x)\n",
                    name.c_str(), o.seconds, o.cpuSeconds, m.seconds, m.cpuSeconds, o.seconds / m.seconds,
                    m.cpuSeconds > 0 ? o.cpuSeconds / m.cpuSeconds : 0.0);
    }
}

} // namespace qr::bench
