#pragma once
// What the built-in broker's benches share: our broker with its
// configuration database, registry and users; a mosquitto broker started for
// the same scenario; waiting on the event loop; and the figures each
// scenario reports, printed side by side when every scenario has run.
#include "BenchGoals.h"
#include "common/RunState.h"
#include "links/BuiltInBroker.h"
#include "peers/PeerProcess.h"
#include "peers/TempDir.h"
#include "registry/VariableRegistry.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qr::bench {

// Runs the event loop (asleep between 2 ms polls) until pred holds; false
// at the timeout.
bool waitUntil(const std::function<bool()>& pred, int timeoutMs);

// Our broker. Variables "V0".."Vn-1" (value "0"), the user "writer" with the
// password "secret" who may write, and that many more users "user0".. with
// the same password (hashed).
struct Ours {
    QTemporaryDir dir;
    QSqlDatabase db;
    VariableRegistry registry;
    RunState state;
    ValueList MainDataNew;
    std::unique_ptr<BuiltInBroker> broker;
    quint16 port = 0;

    explicit Ours(int variables, int users = 0, const BuiltInBroker::Limits& limits = {});
    ~Ours();
    int loggedIn() const;
};

// mosquitto on a free 127.0.0.1 port, with queues large enough that no QoS 0
// message is dropped. passwords: "user:password" lines of a password file
// (then logins are required).
struct Mosquitto {
    test::TempDir dir{QStringLiteral("bench-mosquitto")};
    test::PeerProcess process{QStringLiteral("mosquitto")};
    quint16 port = 0;
    explicit Mosquitto(const QByteArray& passwords = {});
    ~Mosquitto();
};

// Figures of this run: rates by key (ours/mosquitto ratios at the end) and
// lines printed after the benchmark table.
extern std::map<std::string, double> g_rates;
extern std::vector<std::string> g_lines;

// The scenario's time and its rate under `key`.
void report(benchmark::State& state, const char* key, double seconds, double messages);

// The side-by-side figures of the flood (bench_broker_flood.cpp), checked
// against their goals.
void printFloodSummary(BenchGoals& goals);
// The same for the subscriptions (bench_broker_subscribe.cpp).
void printSubscribeSummary(BenchGoals& goals);

// This bench's executable started in a client role (BenchClients.h).
std::unique_ptr<QProcess> startClient(const QStringList& args);
// The next line a client prints, without its end of line; empty when none
// came within the time or the client ended without one.
QByteArray clientLine(QProcess& client, int timeoutMs);
// The monotonic clock in microseconds, the one the clients time with.
qint64 monotonicUs();

// The resident set of a process in bytes (0 when unknown); pid 0 is this one.
qint64 residentBytes(qint64 pid = 0);
// CPU seconds (user + system) a process has used so far; pid 0 is this one.
double processCpuSeconds(qint64 pid = 0);

} // namespace qr::bench
