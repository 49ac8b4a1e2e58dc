// Name lookup and value store in the registry. The lookup cost must not grow
// with the number of variables.
#include "BenchGoals.h"
#include "registry/VariableRegistry.h"

#include <benchmark/benchmark.h>

using namespace qr;

// Calls reset before appending, then adds n names Variable_0 … Variable_{n-1}, each with "0" as
// both values, so a lookup can be timed against a known count of entries.
static void fill(VariableRegistry& r, int n)
{
    r.reset("anonymous");
    for (int i = 0; i < n; ++i) {
        const QString name = QStringLiteral("Variable_%1").arg(i);
        r.appendBoth(name, QStringLiteral("0"), QStringLiteral("0"));
    }
}

static void BM_NameLookup(benchmark::State& state)
{
    VariableRegistry r;
    const int n = int(state.range(0));
    fill(r, n);
    // The four names are the first entry in other case, the middle entry in upper case, the last
    // entry as stored, and a name that was never added. For n = 1000 they are variable_0,
    // VARIABLE_500, Variable_999 and no_such_variable.
    const QString names[4] = {QStringLiteral("variable_0"), QStringLiteral("VARIABLE_%1").arg(n / 2),
                              QStringLiteral("Variable_%1").arg(n - 1), QStringLiteral("no_such_variable")};
    int k = 0;
    // k++ & 3 walks 0, 1, 2, 3, 0, … over the four names without a division. DoNotOptimize keeps
    // each lookup's result from being dropped.
    for (auto _ : state) benchmark::DoNotOptimize(r.indexOf(names[k++ & 3]));
}
// Each Arg becomes state.range(0), so the same four lookups run against 1,000, 10,000 and 100,000
// entries.
BENCHMARK(BM_NameLookup)->Arg(1000)->Arg(10000)->Arg(100000);

// Names beyond ASCII take the per-character lower-casing path.
static void BM_NameLookupNonAscii(benchmark::State& state)
{
    VariableRegistry r;
    const int n = int(state.range(0));
    r.reset("anonymous");
    for (int i = 0; i < n; ++i)
        r.appendBoth(QStringLiteral("Ölbad_Temperatur_%1").arg(i), QStringLiteral("0"), QStringLiteral("0"));
    // These are the same four cases as the ASCII run, with Ö and ö in the name. The miss is
    // ÖLbad_fehlt, which shares the names' first letters.
    const QString names[4] = {QStringLiteral("ölbad_temperatur_0"), QStringLiteral("ÖLBAD_TEMPERATUR_%1").arg(n / 2),
                              QStringLiteral("Ölbad_Temperatur_%1").arg(n - 1), QStringLiteral("Ölbad_fehlt")};
    int k = 0;
    for (auto _ : state) benchmark::DoNotOptimize(r.indexOf(names[k++ & 3]));
}
BENCHMARK(BM_NameLookupNonAscii)->Arg(1000)->Arg(10000)->Arg(100000);

static void BM_StoreValue(benchmark::State& state)
{
    VariableRegistry r;
    fill(r, 100000);
    // The index is found once, outside the timed loop, so only the store is measured.
    const int i = r.indexOf(QStringLiteral("Variable_50000"));
    const QString values[2] = {QStringLiteral("12.5"), QStringLiteral("13.75")};
    int k = 0;
    // The store alternates between two texts, so each store writes a value that differs from the
    // one before it.
    for (auto _ : state) r.store(i, values[k++ & 1]);
}
BENCHMARK(BM_StoreValue);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Arguments the benchmark library does not know end the run with 1 before any benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::BenchGoals goals;
    goals.run();
    benchmark::Shutdown();
    // not growing with the registry: 100,000 names cost about what 1,000 do
    for (const char* name : {"BM_NameLookup", "BM_NameLookupNonAscii"}) {
        const std::string n = name;
        // The goal is the time at 100,000 entries divided by the time at 1,000. A flat cost keeps
        // the ratio near 1, for example 0.07 ms / 0.05 ms = 1.4. The ratio must stay at most 2,
        // and 4 is the second figure passed to atMost.
        goals.atMost(n + " 100,000 / 1,000", goals.milliseconds(n + "/100000") / goals.milliseconds(n + "/1000"), 2, 4);
    }
    return goals.result();
}
