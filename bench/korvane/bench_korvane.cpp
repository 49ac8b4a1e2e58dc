// Round trips of the device link: DeviceLink -> window message -> talvo ->
// an answer from the server's cache of a pymodbus device on 127.0.0.1.
// Single reads (one message per register, as the poll timers send them) and
// batched reads of 100 addresses in one round trip.
#include "BenchGoals.h"
#include "KorvaneTestKit.h"
#include "registry/DeviceLink.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace qr;

namespace {

struct Setup {
    std::unique_ptr<test::ModbusPeer> device;
    std::unique_ptr<test::ProgramFolder> folder;
    std::unique_ptr<DeviceLink> link;
    int path = 0;
    QVector<int> hundred;
};

// Made and destroyed by main(), while the application object still exists.
Setup* g_setup = nullptr;
Setup& setup() { return *g_setup; }

void singleRead(benchmark::State& state)
{
    Setup& s = setup();
    int address = 0;
    for (auto _ : state) {
        const auto r = s.link->read(s.link->DeviceMessages.MyFC3, s.path, address);
        if (!r.ok()) state.SkipWithError("read failed");
        address = (address + 1) % 100;
    }
    state.counters["round_trips_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void batchRead100(benchmark::State& state)
{
    Setup& s = setup();
    for (auto _ : state) {
        const auto r = s.link->readBatch(s.link->DeviceMessages.MyFC3, s.path, s.hundred);
        if (!r.ok()) state.SkipWithError("batch failed");
    }
    state.counters["round_trips_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["registers_per_s"] = benchmark::Counter(double(state.iterations()) * 100, benchmark::Counter::kIsRate);
}

} // namespace

int main(int argc, char** argv)
{
    test::ensureCoreApp();
    auto owned = std::make_unique<Setup>();
    g_setup = owned.get();
    Setup& s = setup();
    try {
        s.device = std::make_unique<test::ModbusPeer>(test::ModbusPeer::Kind::Pymodbus);
        s.folder = std::make_unique<test::ProgramFolder>();
        s.path = s.folder->addTopic({{QStringLiteral("IPAddress"), QStringLiteral("127.0.0.1")},
                                     {QStringLiteral("PortNumber"), s.device->port()}});
        s.link = std::make_unique<DeviceLink>(s.folder->path(), [] {});
        s.link->probe(1);
        if (!test::attach(*s.link)) throw std::runtime_error("talvo did not start");
        for (int a = 0; a < 100; ++a) s.hundred << a;
        if (!s.link->readBatch(s.link->DeviceMessages.MyFC3, s.path, s.hundred).ok()) // fills the cache
            throw std::runtime_error("first read failed");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_korvane: %s\n", e.what());
        return 1;
    }
    benchmark::RegisterBenchmark("korvane/single_read", singleRead)->UseRealTime();
    benchmark::RegisterBenchmark("korvane/batch_read_100", batchRead100)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    bench::BenchGoals goals; // no figure of its own to meet: a read that fails fails the run
    goals.run();
    benchmark::Shutdown();
    s.link->IsOnClose(DeviceLink::ServerTitle);
    s.link.reset();
    s.folder.reset();
    s.device.reset();
    owned.reset();
    g_setup = nullptr;
    return goals.result();
}
