// The built-in broker against mosquitto on the same machine in the same run.
//
// Fan-in: 10 concurrent `mosquitto_pub -l` clients each send 20,000 PUBLISH
// messages (QoS 0) to a topic of their own. Ours stores every one into a
// variable; mosquitto relays every one to a subscriber of '#'.
// Fan-out: 10 subscribers of '#' and 10,000 variables, every value changed 10
// times. Ours pushes the changed values from the registry; mosquitto relays
// the same number of PUBLISH messages from one publisher.
// The subscribers are MQTT sessions inside this process that count the
// PUBLISH packets they receive (a standard client that prints every message
// is slower than either broker); for ours they share the broker's thread.
// Reconnect: 1,000 known clients, each with a user of its own, log in once
// (ours checks each password in full then), then log in again one after
// another; the second round is timed. mosquitto checks the same users
// against its password file. In the round kept open, each client stays
// connected after its login, so the later logins meet ever more sessions.
// The clients are one process of their own on plain non-blocking sockets,
// the same for both brokers; the broker's CPU in the timed round is printed
// beside it.
// Each figure is messages (logins) per second; the ratios ours/mosquitto are
// printed at the end and checked: fan-in, fan-out and reconnect at least
// mosquitto's rate, the kept-open reconnect at least half of it; each fails
// at half its goal.
#include "BrokerBenchKit.h"
#include "FloodClients.h"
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
#include <functional>
#include <memory>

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

QStringList hostArgs(quint16 port, bool login)
{
    QStringList a{QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port)};
    if (login) a << QStringLiteral("-u") << QStringLiteral("writer") << QStringLiteral("-P") << QStringLiteral("secret");
    return a;
}

// A subscriber of '#' that counts the PUBLISH packets it receives.
struct Counter {
    QTcpSocket socket;
    mqtt::PacketFramer framer;
    std::vector<mqtt::Packet> packets;
    qint64 count = 0;
    bool subscribed = false;

    Counter(quint16 port, bool login, int n)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            framer.feed(socket.readAll(), packets);
            for (const mqtt::Packet& p : packets) {
                if (p.type() == mqtt::PacketType::Publish) ++count;
                else if (p.type() == mqtt::PacketType::Suback) subscribed = true;
            }
            packets.clear();
        });
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.waitForConnected(5000);
        mqtt::ConnectFields f;
        f.clientId = QStringLiteral("bench-counter-%1").arg(n);
        f.keepAlive = 0;
        if (login) {
            f.userName = QStringLiteral("writer");
            f.password = QStringLiteral("secret");
        }
        socket.write(mqtt::writeConnect(f) + mqtt::writeSubscribe(1, QStringLiteral("#"), 0));
    }
};

std::vector<std::unique_ptr<Counter>> startCounters(quint16 port, bool login, int n)
{
    std::vector<std::unique_ptr<Counter>> counters;
    for (int i = 0; i < n; ++i) counters.push_back(std::make_unique<Counter>(port, login, i));
    waitUntil([&] {
        for (const auto& c : counters)
            if (!c->subscribed) return false;
        return true;
    }, 60000);
    return counters;
}

qint64 total(const std::vector<std::unique_ptr<Counter>>& counters)
{
    qint64 n = 0;
    for (const auto& c : counters) n += c->count;
    return n;
}

bool counted(const std::vector<std::unique_ptr<Counter>>& counters, qint64 each)
{
    for (const auto& c : counters)
        if (c->count < each) return false;
    return true;
}

std::vector<std::unique_ptr<QProcess>> startPublishers(quint16 port, bool login)
{
    std::vector<std::unique_ptr<QProcess>> pubs;
    for (int i = 0; i < Publishers; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setStandardOutputFile(QProcess::nullDevice());
        p->start(QStringLiteral("mosquitto_pub"), hostArgs(port, login) + QStringList{QStringLiteral("-t"), QStringLiteral("V%1").arg(i), QStringLiteral("-l")});
        p->waitForStarted(5000);
        pubs.push_back(std::move(p));
    }
    return pubs;
}

QByteArray lines()
{
    QByteArray text;
    for (int n = 1; n <= MessagesPerPublisher; ++n) text += QByteArray::number(n) + '\n';
    return text;
}

bool allEnded(const std::vector<std::unique_ptr<QProcess>>& ps)
{
    for (const auto& p : ps)
        if (p->state() != QProcess::NotRunning) return false;
    return true;
}

void FanIn_Quantrove(benchmark::State& state)
{
    for (auto _ : state) {
        Ours ours(Publishers);
        auto pubs = startPublishers(ours.port, true);
        if (!waitUntil([&] { return ours.loggedIn() == Publishers; }, 30000)) state.SkipWithError("publishers did not log in");
        const QByteArray text = lines();
        const QString last = QString::number(MessagesPerPublisher);
        QElapsedTimer t;
        t.start();
        for (auto& p : pubs) {
            p->write(text);
            p->closeWriteChannel();
        }
        const bool done = waitUntil([&] {
            for (int i = 0; i < Publishers; ++i)
                if (ours.registry.IsiData(i + 1) != last) return false;
            return true;
        }, 120000);
        const double s = t.nsecsElapsed() / 1e9;
        if (!done) state.SkipWithError("not every message arrived");
        report(state, "fan-in quantrove", s, double(Publishers) * MessagesPerPublisher);
        waitUntil([&] { return allEnded(pubs); }, 10000);
    }
}

void FanIn_Mosquitto(benchmark::State& state)
{
    for (auto _ : state) {
        Mosquitto m;
        auto sub = startCounters(m.port, false, 1);
        auto pubs = startPublishers(m.port, false);
        waitUntil([] { return false; }, 1000); // every publisher connected
        const QByteArray text = lines();
        QElapsedTimer t;
        t.start();
        for (auto& p : pubs) {
            p->write(text);
            p->closeWriteChannel();
        }
        const bool done = waitUntil([&] { return counted(sub, qint64(Publishers) * MessagesPerPublisher); }, 120000);
        const double s = t.nsecsElapsed() / 1e9;
        if (!done) state.SkipWithError("not every message arrived");
        report(state, "fan-in mosquitto", s, double(Publishers) * MessagesPerPublisher);
        state.counters["received"] = double(total(sub));
        waitUntil([&] { return allEnded(pubs); }, 10000);
    }
}

void FanOut_Quantrove(benchmark::State& state)
{
    const int perSubscriber = Variables * (Changes + 1);
    for (auto _ : state) {
        Ours ours(Variables);
        auto subs = startCounters(ours.port, true, Subscribers);
        if (!waitUntil([&] {
                int ready = 0;
                for (const auto& s : ours.broker->sessions()) ready += int(s->records.size()) == Variables;
                return ready == Subscribers;
            }, 60000))
            state.SkipWithError("subscribers did not subscribe");
        QElapsedTimer t;
        t.start();
        const auto drained = [&] {
            for (const auto& s : ours.broker->sessions())
                if (s->socket->bytesToWrite() > 0) return false;
            return true;
        };
        for (int round = 0; round <= Changes; ++round) {
            if (round > 0)
                for (int i = 0; i < Variables; ++i) ours.registry.store(i + 1, QString::number(round * Variables + i));
            ours.broker->TimeSendTimer();
            waitUntil(drained, 60000);
        }
        const bool done = waitUntil([&] { return counted(subs, perSubscriber); }, 120000);
        const double s = t.nsecsElapsed() / 1e9;
        if (!done) state.SkipWithError("not every value arrived");
        report(state, "fan-out quantrove", s, double(Subscribers) * perSubscriber);
        waitUntil([] { return false; }, 300); // nothing more arrives
        state.counters["received"] = double(total(subs));
    }
}

void FanOut_Mosquitto(benchmark::State& state)
{
    const int perSubscriber = Variables * (Changes + 1);
    for (auto _ : state) {
        Mosquitto m;
        auto subs = startCounters(m.port, false, Subscribers);
        QTcpSocket source;
        source.connectToHost(QHostAddress::LocalHost, m.port);
        source.waitForConnected(5000);
        mqtt::ConnectFields f;
        f.clientId = QStringLiteral("bench-source");
        source.write(mqtt::writeConnect(f));
        waitUntil([] { return false; }, 500); // the source connected
        QByteArray all;
        std::vector<QByteArray> topics;
        for (int i = 0; i < Variables; ++i) topics.push_back(QStringLiteral("V%1").arg(i).toUtf8());
        QElapsedTimer t;
        t.start();
        for (int round = 0; round <= Changes; ++round) {
            all.clear();
            for (int i = 0; i < Variables; ++i) mqtt::appendPublish(all, topics[size_t(i)], 0, 0, QByteArray::number(round * Variables + i));
            source.write(all);
            waitUntil([&] { return source.bytesToWrite() == 0; }, 60000);
        }
        const bool done = waitUntil([&] { return counted(subs, perSubscriber); }, 120000);
        const double s = t.nsecsElapsed() / 1e9;
        if (!done) state.SkipWithError("not every message arrived");
        report(state, "fan-out mosquitto", s, double(Subscribers) * perSubscriber);
        waitUntil([] { return false; }, 300); // nothing more arrives
        state.counters["received"] = double(total(subs));
    }
}

// Both rounds of the reconnect from a client process of their own on plain
// non-blocking sockets (FloodClients.h), the same for both brokers, so that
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
    // the flood's clients are this executable in another role
    if (const int code = floodClientMain(argc, argv); code >= 0) return code;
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
