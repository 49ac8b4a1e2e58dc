// One alarm scan pass over 10,000 alarm points, with no state changing and
// with 1% changing on every pass (each change a TagVariable write and a
// queued alarmlog row), and one event pass over 1,000 conditions. Each must
// stay a small fraction of the 100 ms tick. The scan hands its states to the
// program's writer thread as the program does: the pass is what the main
// thread pays; the writer's commit of each pass is waited for outside the
// timing and counted (one commit per pass).
#include "BenchGoals.h"
#include "SchemaScript.h"
#include "alarms/AlarmScan.h"
#include "alarms/AlarmStateWriter.h"
#include "alarms/EventEngine.h"
#include "engine/CLineParser.h"
#include "platform/ConfigDatabase.h"
#include "registry/VariableRegistry.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace qr;

namespace {

const QString Db = QStringLiteral("bench_alarms");

struct Config {
    QTemporaryDir dir;
    QSqlDatabase db;
    Config()
    {
        schema::createDatabase(dir.filePath("Quantrove.mdb"), schema::Kind::Config, false);
        db = ConfigDatabase::open(Db, dir.filePath("Quantrove.mdb"));
    }
    ~Config()
    {
        db = {};
        ConfigDatabase::close(Db);
    }
};

constexpr int Points = 10000;

void fillAlarms(Config& c, VariableRegistry& r)
{
    r.reset("anonymous");
    c.db.transaction();
    QSqlQuery q(c.db);
    q.prepare("INSERT INTO TagVariable (ID, Notes, DataDisplay, EnableAlarm, AlarmPriority, MinValue, LowLimit, HighLimit,"
              " MaxValue) VALUES (?, ?, 'Float', 1, 1, 0, '20', '80', 100)");
    for (int i = 1; i <= Points; ++i) {
        const QString name = QStringLiteral("Point_%1").arg(i);
        q.addBindValue(i);
        q.addBindValue(name);
        q.exec();
        AlarmPoint p;
        p.ID = i;
        p.DataDisplay = "Float";
        p.MinValue = "0";
        p.LowLimit = "20";
        p.HighLimit = "80";
        p.MaxValue = "100";
        p.LowMessage = "low";
        p.HighMessage = "high";
        p.ValueIndex = r.appendBoth(name, "50.25", "50.25");
        r.AlarmPoints.push_back(p);
    }
    c.db.commit();
    r.ValuesProduced = true;
}

void BM_AlarmScanNoChange(benchmark::State& state)
{
    Config c;
    VariableRegistry r;
    fillAlarms(c, r);
    bool history = true;
    AlarmHost host;
    host.registry = &r;
    host.configConnection = Db;
    host.historyEnabled = [&history] { return history; };
    AlarmScan scan(host);
    scan.pass();
    for (auto _ : state) scan.pass();
    state.counters["rows"] = double(r.AlarmQueue.size());
}
BENCHMARK(BM_AlarmScanNoChange)->Unit(benchmark::kMillisecond);

void BM_AlarmScanOnePercentChanging(benchmark::State& state)
{
    Config c;
    VariableRegistry r;
    fillAlarms(c, r);
    bool history = true;
    AlarmHost host;
    host.registry = &r;
    host.configConnection = Db;
    host.historyEnabled = [&history] { return history; };
    AlarmStateWriter writer(c.dir.filePath("Quantrove.mdb"));
    host.stateWriter = &writer;
    AlarmScan scan(host);
    scan.pass();
    writer.waitWritten(10000);
    const std::uint64_t commitsBefore = writer.commits();
    bool high = false;
    for (auto _ : state) {
        // every hundredth point moves between normal and high on each pass
        high = !high;
        for (int i = 0; i < Points; i += 100) r.store(r.AlarmPoints[size_t(i)].ValueIndex, high ? "85.5" : "50.25");
        scan.pass();
        state.PauseTiming();
        if (!writer.waitWritten(10000)) state.SkipWithError("the states of a pass were not stored");
        r.AlarmQueue.removeFirst(r.AlarmQueue.size());
        state.ResumeTiming();
    }
    state.counters["commits_per_pass"] = double(writer.commits() - commitsBefore) / double(state.iterations());
}
BENCHMARK(BM_AlarmScanOnePercentChanging)->Unit(benchmark::kMillisecond);

void BM_EventPassThousandConditions(benchmark::State& state)
{
    Config c;
    VariableRegistry r;
    r.reset("anonymous");
    constexpr int Events = 250;
    constexpr int PerEvent = 4; // 1,000 conditions
    c.db.transaction();
    QSqlQuery item(c.db), event(c.db), cond(c.db);
    item.prepare("INSERT INTO TagItem (PanelID, ID, TagName, Notes, DataDisplay) VALUES (1, ?, ?, ?, ?)");
    event.prepare("INSERT INTO TagEvent (PanelID, EventID, EventName, RunOnce) VALUES (1, ?, ?, 1)");
    cond.prepare("INSERT INTO TagCondition (EventID, ID, ConditionSymbol, DataValue, ConditionParameter) VALUES (?, ?, ?, ?, ?)");
    int id = 0;
    for (int e = 1; e <= Events; ++e) {
        event.addBindValue(e);
        event.addBindValue(QStringLiteral("Event %1").arg(e));
        event.exec();
        for (int k = 0; k < PerEvent; ++k) {
            ++id;
            const QString name = QStringLiteral("Var_%1").arg(id);
            // a mix as panels have it: formula tests, change tests and text comparisons
            const bool text = k == 3 && e % 2 == 0;
            const bool change = k == 2;
            r.appendBoth(name, text ? "AUTO" : "42.5", text ? "AUTO" : "42.5");
            item.addBindValue(id);
            item.addBindValue(QStringLiteral("ItemTagData%1").arg(id));
            item.addBindValue(name);
            item.addBindValue(text ? "ASCII Strings" : "Float");
            item.exec();
            cond.addBindValue(e);
            cond.addBindValue(id);
            cond.addBindValue(text ? "=" : change ? "=" : ">");
            cond.addBindValue(text ? "AUTO" : change ? "ISNEWVALUE" : "40");
            cond.addBindValue(text ? name + " = AUTO" : change ? name + " = ISNEWVALUE" : name + " > 40");
            cond.exec();
        }
    }
    c.db.commit();
    TLineParser parser;
    EventEngine engine(r, parser, Db);
    engine.load(1);
    for (auto _ : state) engine.pass();
    state.counters["conditions"] = double(Events * PerEvent);
}
BENCHMARK(BM_EventPassThousandConditions)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::BenchGoals goals;
    goals.run();
    benchmark::Shutdown();
    // a small fraction of the tick: a fifth each
    for (const char* name : {"BM_AlarmScanNoChange", "BM_AlarmScanOnePercentChanging", "BM_EventPassThousandConditions"})
        goals.atMost(std::string(name) + " ms", goals.milliseconds(name), 20, 40);
    // the states of a pass are stored in one commit, not one per point
    goals.atMost("BM_AlarmScanOnePercentChanging commits per pass",
                 goals.counter("BM_AlarmScanOnePercentChanging", "commits_per_pass"), 1, 2);
    return goals.result();
}
