// The publish path of the MQTT client against a real mosquitto on 127.0.0.1.
//   qos1_publish_and_ack/N   N QoS 1 publishes, then the event loop until
//                            every PUBACK has freed its message and its
//                            retransmit timer. The time is the main
//                            thread's CPU time (the loop sleeps while it
//                            waits for the broker); ack_cpu_ms is the part
//                            after the publishes: reading and handling the
//                            acknowledgements (goal for 10,000: under 50 ms)
//   qos1_mosquitto_pub/10000 the same 10,000 messages to the same broker
//                            by `mosquitto_pub -q 1`, wall time; the
//                            throughput ratio is printed at the end
//   qos0_publish             one QoS 0 publish of a changed value, written
//                            to the socket (the loop runs every 1,000)
#include "BenchGoals.h"
#include "MqttTestKit.h"
#include "peers/MosquittoPeer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <memory>

using namespace qr;

namespace {

struct Setup {
    std::unique_ptr<test::MosquittoPeer> broker;
    std::unique_ptr<test::ClientRig> rig;
};
Setup* g_setup = nullptr;
double g_oursWallMs = 0, g_theirsWallMs = 0; // 10,000 QoS 1 messages, ours and mosquitto_pub

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The event loop, asleep while nothing happens, until every publish is
// acknowledged. QCoreApplication::processEvents with a time limit drops
// WaitForMoreEvents and would spin on empty polls, charging the wait to the
// CPU figure; a loop's own pass sleeps until a socket or a timer wakes it,
// as the program's event loop does.
bool waitAcknowledged(test::ClientRig& rig, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    QTimer wake; // bounds each sleep, so the time limit is checked
    wake.start(50);
    while (rig.client->MyLogData().count() != 0) {
        if (t.elapsed() > timeoutMs) return false;
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void qos1PublishAndAck(benchmark::State& state)
{
    test::ClientRig& rig = *g_setup->rig;
    const int n = int(state.range(0));
    QStringList values;
    for (int i = 0; i < n; ++i) values << QString::number(i);
    const QString topic = QStringLiteral("bench/qos1");
    double ackSeconds = 0, wallSeconds = 0;
    for (auto _ : state) {
        QElapsedTimer wall;
        wall.start();
        const double start = threadCpuSeconds();
        for (int i = 0; i < n; ++i) rig.client->publish(topic, values[i], 0, 0, 1, 0);
        const double published = threadCpuSeconds();
        if (!waitAcknowledged(rig, 300000)) {
            state.SkipWithError("not every publish was acknowledged");
            return;
        }
        const double end = threadCpuSeconds();
        ackSeconds += end - published;
        wallSeconds += double(wall.nsecsElapsed()) / 1e9;
        state.SetIterationTime(end - start);
    }
    state.counters["publishes"] = n;
    state.counters["ack_cpu_ms"] = ackSeconds * 1e3 / double(state.iterations());
    state.counters["wall_ms"] = wallSeconds * 1e3 / double(state.iterations());
    if (n == 10000) g_oursWallMs = wallSeconds * 1e3 / double(state.iterations());
    state.counters["retransmit_timers_left"] = rig.windowComponents.count();
}

// The same 10,000 QoS 1 messages sent to the same broker by
// `mosquitto_pub -q 1 -l` (its start and connect included), for the ratio.
void qos1MosquittoPub(benchmark::State& state)
{
    QByteArray lines;
    for (int i = 0; i < 10000; ++i) lines += QByteArray::number(i) + '\n';
    double wallSeconds = 0;
    for (auto _ : state) {
        QProcess pub;
        QElapsedTimer wall;
        wall.start();
        pub.start(QStringLiteral("mosquitto_pub"), {QStringLiteral("-h"), g_setup->broker->host(), QStringLiteral("-p"),
                                                    QString::number(g_setup->broker->port()), QStringLiteral("-q"), QStringLiteral("1"),
                                                    QStringLiteral("-t"), QStringLiteral("bench/qos1"), QStringLiteral("-l")});
        pub.write(lines);
        pub.closeWriteChannel();
        if (!pub.waitForFinished(300000) || pub.exitCode() != 0) {
            state.SkipWithError("mosquitto_pub failed");
            return;
        }
        const double s = double(wall.nsecsElapsed()) / 1e9;
        wallSeconds += s;
        state.SetIterationTime(s);
    }
    g_theirsWallMs = wallSeconds * 1e3 / double(state.iterations());
    state.counters["wall_ms"] = g_theirsWallMs;
}

void qos0Publish(benchmark::State& state)
{
    test::ClientRig& rig = *g_setup->rig;
    const QString topic = QStringLiteral("bench/qos0");
    QStringList values;
    for (int i = 0; i < 1000; ++i) values << QString::number(i * 0.25);
    int i = 0;
    for (auto _ : state) {
        rig.client->publish(topic, values[i], 0, 0, 0, 0);
        if (++i == 1000) {
            i = 0;
            QCoreApplication::processEvents(); // the socket writes what was queued
        }
    }
    QCoreApplication::processEvents();
    state.SetItemsProcessed(state.iterations());
}

} // namespace

int main(int argc, char** argv)
{
    test::ensureApp();
    auto setup = std::make_unique<Setup>();
    g_setup = setup.get();
    try {
        setup->broker = std::make_unique<test::MosquittoPeer>();
        setup->rig = std::make_unique<test::ClientRig>();
        setup->rig->client->start(test::planFor(setup->broker->host(), setup->broker->port()));
        if (!test::waitUntil([&] { return setup->rig->connected() && setup->rig->client->keepAliveTimer()->enabled(); }, 10000))
            throw std::runtime_error("the client did not connect to mosquitto");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_mqtt: %s\n", e.what());
        return 1;
    }
    for (int n : {1000, 10000})
        benchmark::RegisterBenchmark("mqtt/qos1_publish_and_ack", qos1PublishAndAck)
            ->Arg(n)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(n > 1000 ? 3 : 10);
    benchmark::RegisterBenchmark("mqtt/qos1_mosquitto_pub/10000", qos1MosquittoPub)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    benchmark::RegisterBenchmark("mqtt/qos0_publish", qos0Publish)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    bench::BenchGoals goals;
    goals.run();
    benchmark::Shutdown();
    if (g_oursWallMs > 0 && g_theirsWallMs > 0)
        std::printf("10,000 QoS 1 publishes and acknowledgements: ours %.0f ms, mosquitto_pub -q 1 %.0f ms, throughput %.2fx "
                    "(goal >= 1x)\n",
                    g_oursWallMs, g_theirsWallMs, g_theirsWallMs / g_oursWallMs);
    // 70-160 ms on a loaded machine, failing at about twice that. What keeps
    // it above the goal: the kernel's socket work in this thread (about 40%:
    // sending the 10,000 queued publishes, which happens during the wait, and
    // a wake-up with a poll, a size query and a read for every few PUBACKs,
    // which the broker sends in segments of their own), and freeing one
    // retransmit timer object per message (about a quarter: stopping its
    // system timer, leaving the window's list, its deletion). 1,000 messages
    // take 2-3 ms.
    goals.atMost("10,000 QoS 1 acknowledgements CPU ms", goals.counter("mqtt/qos1_publish_and_ack/10000", "ack_cpu_ms"), 50, 250);
    goals.atLeast("10,000 QoS 1 throughput / mosquitto_pub's",
                  g_oursWallMs > 0 && g_theirsWallMs > 0 ? g_theirsWallMs / g_oursWallMs : bench::BenchGoals::missing(), 1, 0.5);
    // everything that talks to Qt goes before the application object
    setup->rig->client->stop();
    setup.reset();
    g_setup = nullptr;
    return goals.result();
}
