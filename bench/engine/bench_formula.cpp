// Parse and evaluate of one condition formula, as every value timer does on
// every tick, with its four variables found in a hash-indexed table of
// 10,000 names, and found through the registry binding in a real registry of
// 10,000 entries (the timers' own path); side by side with muparser parsing
// the same formula every time and compiled once. The parser keeps the tree
// of a formula it has seen, so after the first round every Parse here only
// asks the binding about the leaves again. Also the scaling of a raw value
// through the scratch list. Prints evaluations per second and the registry
// binding's ratios to both muparser figures.
#include "engine/CLineParser.h"
#include "engine/FormulaProtocol.h"
#include "registry/VariableRegistry.h"

#include <QHash>
#include <QString>
#include <QVector>
#include <benchmark/benchmark.h>
#include <muParser.h>

#include <cstdio>
#include <map>
#include <string>

using namespace qr;

namespace {

// The formula as the brief writes it. Under the language's precedence it
// reads ((X > 10) AND D) = 1, so D holds a Boolean for it to evaluate.
const QString kFormula = QStringLiteral("(A + B * 2) / (C - 1) > 10 AND D = 1");
// With brackets it means what muparser's "&&" formula means.
const QString kBracketed = QStringLiteral("((A + B * 2) / (C - 1) > 10) AND (D = 1)");
const char* const kMuFormula = "(A + B * 2) / (C - 1) > 10 && D == 1";

// Stand-in for the registry: names (upper case, as the parser asks) to
// value texts through a hash index.
struct VariableTable {
    QHash<QString, int> index;
    QVector<QString> values;

    VariableTable()
    {
        values.reserve(10000);
        index.reserve(10000);
        for (int i = 0; i < 9996; ++i) add(QStringLiteral("VARIABLE_%1").arg(i), QStringLiteral("0"));
        add(QStringLiteral("A"), QStringLiteral("20"));
        add(QStringLiteral("B"), QStringLiteral("5"));
        add(QStringLiteral("C"), QStringLiteral("3"));
        add(QStringLiteral("D"), QStringLiteral("1"));
    }
    void add(const QString& name, const QString& value)
    {
        index.insert(name, int(values.size()));
        values.append(value);
    }
    void bind(TLineParser& parser)
    {
        parser.OnFindVar = [this](const QString& name) { return index.contains(name); };
        parser.OnVarValue = [this](const QString& name, QString& value) {
            const auto it = index.constFind(name);
            value = it == index.constEnd() ? QString() : values[*it];
        };
    }
};

void runFormula(benchmark::State& state, const QString& formula, const QString& d, const char* expected)
{
    VariableTable table;
    table.values[table.index.value(QStringLiteral("D"))] = d;
    TLineParser parser;
    table.bind(parser);
    parser.Parse(formula);
    if (parser.Evaluate() != QLatin1String(expected)) {
        state.SkipWithError("unexpected result");
        return;
    }
    for (auto _ : state) {
        parser.Parse(formula);
        benchmark::DoNotOptimize(parser.Evaluate());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_LineParser(benchmark::State& state) { runFormula(state, kFormula, QStringLiteral("TRUE"), "FALSE"); }
BENCHMARK(BM_LineParser);

void BM_LineParserBracketed(benchmark::State& state)
{
    runFormula(state, kBracketed, QStringLiteral("1"), "TRUE");
}
BENCHMARK(BM_LineParserBracketed);

// The registry as the rebuild leaves it: the operator entry, then one entry
// per variable, 10,000 entries in all; A, B, C and D are the last four.
struct RegistryOf10000 {
    VariableRegistry registry;
    RegistryOf10000()
    {
        registry.CurrentValues.reserve(10000);
        registry.PreviousValues.reserve(10000);
        for (int i = 1; i < 9996; ++i) {
            const QString name = QStringLiteral("Variable_%1").arg(i);
            registry.appendBoth(name, QStringLiteral("0"), QStringLiteral("0"));
        }
        registry.appendBoth(QStringLiteral("A"), QStringLiteral("20"), QStringLiteral("20"));
        registry.appendBoth(QStringLiteral("B"), QStringLiteral("5"), QStringLiteral("5"));
        registry.appendBoth(QStringLiteral("C"), QStringLiteral("3"), QStringLiteral("3"));
        registry.appendBoth(QStringLiteral("D"), QStringLiteral("TRUE"), QStringLiteral("TRUE"));
    }
};

// What a value timer does per record: bind the registry, parse, evaluate
// with the default "0".
void BM_RegistryBinding(benchmark::State& state)
{
    RegistryOf10000 r;
    if (r.registry.CurrentValues.count() != 10000) {
        state.SkipWithError("registry size");
        return;
    }
    TLineParser parser;
    const QString zero = QStringLiteral("0");
    if (evaluateFormula(parser, r.registry.CurrentValues, kFormula, zero) != QLatin1String("FALSE")) {
        state.SkipWithError("unexpected result");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(evaluateFormula(parser, r.registry.CurrentValues, kFormula, zero));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RegistryBinding);

// A device variable's scaling: its raw value into a scratch list that holds
// the last raw values of 1,000 variables, then Pressure*0.1 over it.
void BM_ScratchScaling(benchmark::State& state)
{
    ValueList dataNew;
    for (int i = 0; i < 999; ++i) dataNew.append(QStringLiteral("Variable_%1").arg(i), QStringLiteral("1"));
    TLineParser parser;
    const QString name = QStringLiteral("Pressure");
    const QString raw = QStringLiteral("250");
    const QString formula = QStringLiteral("Pressure*0.1");
    if (evaluateScaling(parser, dataNew, name, raw, formula) != QLatin1String("25")) {
        state.SkipWithError("unexpected result");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(evaluateScaling(parser, dataNew, name, raw, formula));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScratchScaling);

struct MuVariables {
    double a = 20, b = 5, c = 3, d = 1;
    void define(mu::Parser& p)
    {
        p.DefineVar("A", &a);
        p.DefineVar("B", &b);
        p.DefineVar("C", &c);
        p.DefineVar("D", &d);
    }
};

void BM_MuParserParsedEveryTime(benchmark::State& state)
{
    MuVariables v;
    mu::Parser p;
    v.define(p);
    for (auto _ : state) {
        p.SetExpr(kMuFormula);
        benchmark::DoNotOptimize(p.Eval());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MuParserParsedEveryTime);

void BM_MuParserCompiledOnce(benchmark::State& state)
{
    MuVariables v;
    mu::Parser p;
    v.define(p);
    p.SetExpr(kMuFormula);
    p.Eval();
    for (auto _ : state) benchmark::DoNotOptimize(p.Eval());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MuParserCompiledOnce);

// Keeps the evaluations per second of every run for the closing summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> rates;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            const auto it = r.counters.find("items_per_second");
            if (it != r.counters.end()) rates[r.benchmark_name()] = it->second.value;
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto rate = [&](const char* name) {
        const auto it = reporter.rates.find(name);
        return it == reporter.rates.end() ? 0.0 : it->second;
    };
    const double ours = rate("BM_LineParser");
    const double bracketed = rate("BM_LineParserBracketed");
    const double muParsed = rate("BM_MuParserParsedEveryTime");
    const double muCompiled = rate("BM_MuParserCompiledOnce");
    const double registry = rate("BM_RegistryBinding");
    const double scaling = rate("BM_ScratchScaling");
    if (ours > 0 && muParsed > 0 && muCompiled > 0) {
        std::printf("\nEvaluations per second (parse + evaluate):\n");
        std::printf("  TLineParser             %12.0f\n", ours);
        if (bracketed > 0) std::printf("  TLineParser (bracketed) %12.0f\n", bracketed);
        if (registry > 0) std::printf("  registry binding        %12.0f\n", registry);
        if (scaling > 0) std::printf("  scratch scaling         %12.0f\n", scaling);
        std::printf("  muparser parsed each    %12.0f\n", muParsed);
        std::printf("  muparser compiled once  %12.0f\n", muCompiled);
        std::printf("Ratio muparser parsed each / TLineParser: %.2f\n", muParsed / ours);
        std::printf("Ratio muparser compiled once / TLineParser: %.2f\n", muCompiled / ours);
        if (registry > 0) {
            std::printf("Ratio hash table / registry binding: %.2f\n", ours / registry);
            std::printf("Ratio registry binding / muparser compiled once: %.4f (goal at least 0.05)\n",
                        registry / muCompiled);
            std::printf("Ratio registry binding / muparser parsed each time: %.2f (goal above 1)\n",
                        registry / muParsed);
        }
    }
    return 0;
}
