// The built-in broker against mosquitto on the same machine in the same run.
//
// Every client is this executable started in a client role, a process of
// its own on plain sockets (BenchClients.h), the same for both brokers, so
// what is timed is the broker and not a client sharing its thread; the
// clients time with the monotonic clock, and the broker's CPU and the
// clients' in the timed part are printed beside each figure.
// Fan-in: 10 publishers on connections of their own each send 20,000 QoS 0
// PUBLISH messages to a topic of their own, all at once. Ours stores every
// one into a variable: the time runs until the PINGRESP behind each
// publisher's last message is back (ours answers it once every message
// before it is stored). mosquitto relays every one to a subscriber of '#':
// the time runs until that subscriber has counted all of them.
// Fan-out: 10 subscribers of '#' and 10,000 variables, every value pushed
// once and then changed 10 times. Ours pushes the changed values from the
// registry (one push tick per round, its timer held so that nothing goes
// out before the clock); mosquitto relays the same number of PUBLISH
// messages from one publisher. The time runs until every subscriber has
// counted all 110,000.
// Reconnect: 1,000 known clients, each with a user of its own, log in once
// (ours checks each password in full then), then log in again one after
// another; the second round is timed. mosquitto checks the same users
// against its password file. In the round kept open, each client stays
// connected after its login, so the later logins meet ever more sessions.
// Each figure is messages (logins) per second; the ratios ours/mosquitto are
// printed at the end and checked: fan-in, fan-out and reconnect at least
// mosquitto's rate, the kept-open reconnect at least half of it; each fails
// at half its goal.
#include "BrokerBenchKit.h"
#include "BenchClients.h"
#include "links/mqtt/Connack.h"
#include "links/mqtt/Connect.h"
#include "links/mqtt/ControlPackets.h"
#include "links/mqtt/PacketFramer.h"
#include "links/mqtt/Publish.h"
#include "links/mqtt/Subscribe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpSocket>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>

using namespace qr;
using namespace qr::bench;

namespace {

constexpr int Publishers = 10;
constexpr int MessagesPerPublisher = 20000;
constexpr int Subscribers = 10;
constexpr int Variables = 10000;
constexpr int Changes = 10; // rounds of changes after the first push
constexpr int KnownClients = 1000;
constexpr int LoginBatch = 200; // clients logging in at once in the first round

// What one fan scenario measured: messages per second from the clients'
// view, the broker's CPU in that time, the clients' CPU (the publisher's and
// the counting subscribers'), and what the subscribers counted in all.
struct FanFigures {
    double rate = 0, brokerCpu = 0, clientCpu = 0;
    qint64 received = 0;
};
std::map<std::string, FanFigures> g_fan;

void reportFan(benchmark::State& state, const char* key, double seconds, double messages, FanFigures f)
{
    report(state, key, seconds, messages);
    f.rate = messages / seconds;
    state.counters["broker_cpu_s"] = f.brokerCpu;
    state.counters["client_cpu_s"] = f.clientCpu;
    if (f.received >= 0) state.counters["received"] = double(f.received);
    g_fan[key] = f;
}

QStringList role(const char* name, quint16 port, bool login, std::initializer_list<qint64> counts)
{
    QStringList a{QString::fromLatin1(name), QString::number(port), login ? QStringLiteral("writer") : QString(),
                  login ? QStringLiteral("secret") : QString()};
    for (qint64 n : counts) a << QString::number(n);
    return a;
}

// "START_US END_US CPU_US" of a publish burst, "DONE_US TOTAL CPU_US" of the
// counting subscribers; nullopt when the line is not three numbers or the
// second is not after the first.
std::optional<std::array<qint64, 3>> numbers(const QByteArray& line)
{
    const QList<QByteArray> v = line.split(' ');
    if (v.size() != 3) return std::nullopt;
    std::array<qint64, 3> n{};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        n[size_t(i)] = v[i].toLongLong(&ok);
        if (!ok) return std::nullopt;
    }
    return n;
}

// The counting subscribers' line once each of them has its messages;
// nullopt when one did not get them all or more came than were sent.
std::optional<std::array<qint64, 3>> counted(QProcess& subs, qint64 expected)
{
    const std::optional<std::array<qint64, 3>> n = numbers(clientLine(subs, 300000));
    waitUntil([&] { return subs.state() == QProcess::NotRunning; }, 10000);
    if (!n || (*n)[0] < 0 || (*n)[1] != expected) return std::nullopt;
    return n;
}

void FanIn_Quantrove(benchmark::State& state)
{
    const qint64 messages = qint64(Publishers) * MessagesPerPublisher;
    for (auto _ : state) {
        Ours ours(Publishers);
        auto pub = startClient(role("--publish-burst", ours.port, true, {Publishers, 1, MessagesPerPublisher}));
        if (clientLine(*pub, 60000) != "ready") {
            state.SkipWithError("the publishers did not log in");
            continue;
        }
        const double cpu0 = processCpuSeconds();
        pub->write("go\n");
        // the PINGRESP behind a publisher's messages comes once the broker
        // has stored every one of them
        const std::optional<std::array<qint64, 3>> sent = numbers(clientLine(*pub, 300000));
        const QString last = QString::number(MessagesPerPublisher);
        const auto stored = [&] {
            for (int i = 0; i < Publishers; ++i)
                if (ours.registry.IsiData(i + 1) != last) return false;
            return true;
        };
        if (!sent || !stored()) {
            state.SkipWithError("not every message was stored");
            continue;
        }
        FanFigures f;
        f.brokerCpu = processCpuSeconds() - cpu0;
        f.clientCpu = (*sent)[2] / 1e6;
        f.received = -1;
        reportFan(state, "fan-in quantrove", ((*sent)[1] - (*sent)[0]) / 1e6, double(messages), f);
    }
}

// mosquitto relays what the publishing client sends to the counting
// subscribers: subscribers sessions each expecting perSubscriber messages,
// publishers connections each sending rounds of a message to each of topics
// topics. Timed from the first message sent to the last one counted.
void mosquittoFan(benchmark::State& state, const char* key, qint64 subscribers, qint64 perSubscriber, qint64 publishers,
                  qint64 topics, qint64 rounds)
{
    for (auto _ : state) {
        Mosquitto m;
        auto subs = startClient(role("--count-subscribers", m.port, false, {subscribers, perSubscriber}));
        auto pub = startClient(role("--publish-burst", m.port, false, {publishers, topics, rounds}));
        if (clientLine(*subs, 60000) != "ready" || clientLine(*pub, 60000) != "ready") {
            state.SkipWithError("the clients did not log in");
            continue;
        }
        const double cpu0 = processCpuSeconds(m.process.pid());
        pub->write("go\n");
        const std::optional<std::array<qint64, 3>> sent = numbers(clientLine(*pub, 300000));
        const std::optional<std::array<qint64, 3>> got = counted(*subs, subscribers * perSubscriber);
        if (!sent || !got) {
            state.SkipWithError("not every message arrived, or one arrived twice");
            continue;
        }
        FanFigures f;
        f.brokerCpu = processCpuSeconds(m.process.pid()) - cpu0;
        f.clientCpu = ((*sent)[2] + (*got)[2]) / 1e6;
        f.received = (*got)[1];
        reportFan(state, key, ((*got)[0] - (*sent)[0]) / 1e6, double(subscribers * perSubscriber), f);
    }
}

void FanIn_Mosquitto(benchmark::State& state)
{
    mosquittoFan(state, "fan-in mosquitto", 1, qint64(Publishers) * MessagesPerPublisher, Publishers, 1, MessagesPerPublisher);
}

void FanOut_Quantrove(benchmark::State& state)
{
    const qint64 perSubscriber = qint64(Variables) * (Changes + 1);
    for (auto _ : state) {
        Ours ours(Variables);
        // the rounds below are the only pushes, so that nothing goes out
        // before the clock starts
        ours.broker->pushTimer()->setEnabled(false);
        auto subs = startClient(role("--count-subscribers", ours.port, true, {Subscribers, perSubscriber}));
        const QByteArray ready = clientLine(*subs, 60000);
        if (ready != "ready" || !waitUntil([&] {
                int n = 0;
                for (const auto& s : ours.broker->sessions()) n += int(s->records.size()) == Variables;
                return n == Subscribers;
            }, 60000)) {
            state.SkipWithError("the subscribers did not subscribe");
            continue;
        }
        const auto drained = [&] {
            for (const auto& s : ours.broker->sessions())
                if (s->socket->bytesToWrite() > 0) return false;
            return true;
        };
        const double cpu0 = processCpuSeconds();
        const qint64 start = monotonicUs();
        for (int round = 0; round <= Changes; ++round) {
            if (round > 0)
                for (int i = 0; i < Variables; ++i) ours.registry.store(i + 1, QString::number(round * Variables + i));
            ours.broker->TimeSendTimer();
            waitUntil(drained, 60000);
        }
        const std::optional<std::array<qint64, 3>> got = counted(*subs, Subscribers * perSubscriber);
        if (!got) {
            state.SkipWithError("not every value arrived, or one arrived twice");
            continue;
        }
        FanFigures f;
        f.brokerCpu = processCpuSeconds() - cpu0;
        f.clientCpu = (*got)[2] / 1e6;
        f.received = (*got)[1];
        reportFan(state, "fan-out quantrove", ((*got)[0] - start) / 1e6, double(Subscribers) * perSubscriber, f);
    }
}

void FanOut_Mosquitto(benchmark::State& state)
{
    mosquittoFan(state, "fan-out mosquitto", Subscribers, qint64(Variables) * (Changes + 1), 1, Variables, Changes + 1);
}

// Both rounds of the reconnect from a client process of their own on plain
// non-blocking sockets (BenchClients.h), the same for both brokers, so that
// what is timed is the broker and not a client sharing its thread; the
// broker's CPU in the timed round beside it. pid: the broker's process (0:
// this one). Seconds of the timed round, or -1.
double reconnectRounds(benchmark::State& state, quint16 port, qint64 pid, bool keptOpen)
{
    QProcess client;
    client.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--login-rounds"), QString::number(port), QString::number(KnownClients),
                                                           QString::number(LoginBatch), QString::number(int(keptOpen))});
    QElapsedTimer first;
    first.start();
    // the first round checks every password in full
    if (!waitUntil([&] { return client.canReadLine() || client.state() == QProcess::NotRunning; }, 600000) || !client.canReadLine())
        return -1;
    state.counters["first_round_s"] = first.nsecsElapsed() / 1e9;
    client.readLine();
    const double cpu0 = processCpuSeconds(pid);
    client.write("go\n");
    if (!waitUntil([&] { return client.canReadLine() || client.state() == QProcess::NotRunning; }, 300000) || !client.canReadLine())
        return -1;
    const double cpu = processCpuSeconds(pid) - cpu0;
    bool ok = false;
    const double s = client.readLine().trimmed().toLongLong(&ok) / 1e6;
    client.write("end\n");
    client.closeWriteChannel();
    waitUntil([&] { return client.state() == QProcess::NotRunning; }, 30000);
    if (!ok || s <= 0) return -1;
    state.counters["broker_cpu_s"] = cpu;
    g_rates[std::string(keptOpen ? "reconnect kept open cpu " : "reconnect cpu ") + (pid == 0 ? "quantrove" : "mosquitto")] = cpu;
    return s;
}

// state.range(0): the reconnected clients stay connected
void Reconnect_Quantrove(benchmark::State& state)
{
    const bool keptOpen = state.range(0) != 0;
    for (auto _ : state) {
        Ours ours(1, KnownClients);
        const double s = reconnectRounds(state, ours.port, 0, keptOpen);
        if (s < 0) {
            state.SkipWithError("a login failed");
            continue;
        }
        report(state, keptOpen ? "reconnect kept open quantrove" : "reconnect quantrove", s, KnownClients);
    }
}

void Reconnect_Mosquitto(benchmark::State& state)
{
    const bool keptOpen = state.range(0) != 0;
    for (auto _ : state) {
        QByteArray passwords;
        for (int n = 0; n < KnownClients; ++n) passwords += "user" + QByteArray::number(n) + ":secret\n";
        Mosquitto m(passwords);
        const double s = reconnectRounds(state, m.port, m.process.pid(), keptOpen);
        if (s < 0) {
            state.SkipWithError("a login failed");
            continue;
        }
        report(state, keptOpen ? "reconnect kept open mosquitto" : "reconnect mosquitto", s, KnownClients);
    }
}

} // namespace

BENCHMARK(FanIn_Quantrove)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FanIn_Mosquitto)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FanOut_Quantrove)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FanOut_Mosquitto)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Reconnect_Quantrove)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Reconnect_Mosquitto)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // the benches' clients are this executable in another role
    if (const int code = benchClientMain(argc, argv); code >= 0) return code;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    BenchGoals goals;
    goals.run();
    benchmark::Shutdown();
    // ours/mosquitto in messages (logins) per second, checked against its
    // goal; it fails at half the goal, a margin for a loaded machine
    const auto ratio = [&](const char* ours, const char* theirs, double goal) {
        const auto a = g_rates.find(ours), b = g_rates.find(theirs);
        if (a == g_rates.end() || b == g_rates.end() || b->second <= 0) return;
        std::printf("%s: %.0f msgs/s, mosquitto %.0f msgs/s, ratio %.2fx\n", ours, a->second, b->second, a->second / b->second);
        goals.atLeast(std::string(ours) + " / mosquitto's rate", a->second / b->second, goal, goal / 2);
    };
    ratio("fan-in quantrove", "fan-in mosquitto", 1);
    ratio("fan-out quantrove", "fan-out mosquitto", 1);
    for (const char* fan : {"fan-in", "fan-out"}) {
        const auto a = g_fan.find(std::string(fan) + " quantrove"), b = g_fan.find(std::string(fan) + " mosquitto");
        if (a != g_fan.end() && b != g_fan.end())
            std::printf("%s CPU s of the broker (of the clients): quantrove %.2f (%.2f), mosquitto %.2f (%.2f)\n", fan, a->second.brokerCpu,
                        a->second.clientCpu, b->second.brokerCpu, b->second.clientCpu);
    }
    ratio("reconnect quantrove", "reconnect mosquitto", 1); // logins per second
    // every login meets the sessions kept open before it: within 2x of mosquitto
    ratio("reconnect kept open quantrove", "reconnect kept open mosquitto", 0.5);
    for (const char* round : {"reconnect cpu ", "reconnect kept open cpu "}) {
        const auto a = g_rates.find(std::string(round) + "quantrove"), b = g_rates.find(std::string(round) + "mosquitto");
        if (a != g_rates.end() && b != g_rates.end() && b->second > 0)
            std::printf("%sof the broker: quantrove %.2f s, mosquitto %.2f s, %.2fx\n", round, a->second, b->second, a->second / b->second);
    }
    printFloodSummary(goals);
    printSubscribeSummary(goals);
    for (const std::string& line : g_lines) std::printf("%s\n", line.c_str());
    return goals.result();
}
