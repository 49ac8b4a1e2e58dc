// The registry rebuild over 10,000 variables of every kind, read from an
// SQLite configuration database made from the schema: program, DDE, device,
// clock, counter, subscribed and published variables, with alarms, logging
// and MQTTTopics rows.
#include "BenchGoals.h"
#include "SchemaScript.h"
#include "common/ValueKind.h"
#include "platform/ComponentList.h"
#include "platform/ConfigDatabase.h"
#include "registry/ReloadModbus.h"
#include "registry/VariableRegistry.h"

#include <QObject>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace qr;

namespace {

// These are the nine clock function kinds, indexed by shape - 14 for shapes 14 to 22.
const char* const ClockKinds[] = {"Function Date", "Function Year",   "Function Month",  "Function Day",
                                  "Function Time", "Function Hour",   "Function Minute", "Function Second",
                                  "Function DateTime"};

// Variable i of the fixture: one of 40 shapes, so every kind and source form
// is present in about equal numbers.
void insertVariables(QSqlDatabase& db, int count)
{
    // One prepared statement is reused for every row. The 17 addBindValue calls below must stay in
    // the column order of the INSERT.
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "INSERT INTO TagVariable (Notes, DataType, DataDisplay, Scaling, DefaultData, TopicID, FunctionCode, "
        "AddressRegister, TopicName, PublishName, MesssageFormat, EnableAlarm, LowLimit, HighLimit, DataLogger, "
        "RefreshInterval, TagDataFormat) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    // All TagVariable and MQTTTopics inserts share one transaction and are committed together at
    // the end.
    db.transaction();
    for (int i = 0; i < count; ++i) {
        // Shapes 0–9 are Modbus device variables, 10–13 take an =srv|topic!item source, 14–22 are
        // clocks, and 23–24 are counters. Shapes 25–28 carry special scaling or default texts, and
        // 29–39 keep the plain program formula.
        const int shape = i % 40;
        const QString name = QStringLiteral("Var_%1").arg(i);
        QString dataType = QStringLiteral("Program Variables");
        // The display kind cycles through valueKindTexts by shape % ValueKindCount, unless a later
        // branch replaces it.
        QString display = valueKindTexts()[size_t(shape % ValueKindCount)];
        // By default a variable's formula reads the previous variable. For i = 0 it names Var_0,
        // itself.
        QString scaling = QStringLiteral("Var_%1*2").arg(i > 0 ? i - 1 : 0);
        QString defaultData = QStringLiteral("0");
        int topicId = 0, fc = 0, address = 0;
        if (shape < 10) {
            // Odd shapes are Enron Modbus and even shapes are Standard Modbus. Topic ids run from
            // 1 to 10.
            dataType = shape % 2 ? QStringLiteral("Enron Modbus") : QStringLiteral("Standard Modbus");
            topicId = 1 + shape;
            // Boolean variables read with function code 1 and all others with 3.
            fc = display == QLatin1String("Boolean") ? 1 : 3;
            // The register address wraps at 60000, for example i = 60005 gives 5.
            address = i % 60000;
            // For example, i = 43 (shape 3, not Boolean) gives "*4@3#43".
            scaling = QStringLiteral("*%1@%2#%3").arg(topicId).arg(fc).arg(address);
        } else if (shape < 14) {
            scaling = QStringLiteral("=srv|topic!item%1").arg(i);
        } else if (shape < 23) {
            display = QString::fromLatin1(ClockKinds[shape - 14]);
            scaling.clear();
        } else if (shape < 25) {
            display = QStringLiteral("Function Counter");
            // Shape 23 counts from the previous variable. Shape 24 gets empty scaling.
            scaling = shape == 23 ? QStringLiteral("Var_%1").arg(i - 1) : QString();
            defaultData = QStringLiteral("100");
        } else if (shape == 25) {
            scaling = QStringLiteral("$temp:Var_%1").arg(i);
            defaultData = QStringLiteral("Var_%1*0.1").arg(i);
        } else if (shape == 26) {
            scaling = QStringLiteral("COM3:1.4");
        } else if (shape == 27) {
            scaling = QStringLiteral("?Var_%1").arg(i - 1);
            defaultData = QStringLiteral("ON:OFF");
        } else if (shape == 28) {
            defaultData = QStringLiteral("[ON:OFF]");
        }
        // Only shapes 25 and 29 get a subscribed TopicName (plant/in/i).
        const bool subscribed = shape == 25 || shape == 29;
        // Every third variable is published, with a message format that embeds its own name.
        const bool published = i % 3 == 0;
        q.addBindValue(name);
        q.addBindValue(dataType);
        q.addBindValue(display);
        q.addBindValue(scaling);
        q.addBindValue(defaultData);
        q.addBindValue(topicId);
        q.addBindValue(fc);
        q.addBindValue(address);
        q.addBindValue(subscribed ? QStringLiteral("plant/in/%1").arg(i) : QString());
        q.addBindValue(published ? QStringLiteral("plant/out/%1").arg(i) : QString());
        q.addBindValue(published ? QStringLiteral("{\"v\":%1}").arg(name) : QString());
        q.addBindValue(i % 5 == 0 ? 1 : 0);
        q.addBindValue(QStringLiteral("10"));
        q.addBindValue(QStringLiteral("90"));
        q.addBindValue(i % 4 == 0 ? 1 : 0);
        // Counters get 1000 as their refresh interval. Every other variable gets "MQ" when i is a
        // multiple of 8 and "=5" otherwise.
        q.addBindValue(shape == 23 || shape == 24 ? QStringLiteral("1000")
                                                  : (i % 8 == 0 ? QStringLiteral("MQ") : QStringLiteral("=5")));
        q.addBindValue(QStringLiteral("0.00"));
        q.exec();
    }
    // Every sixth variable gets an MQTTTopics row with QoS 1. Every twelfth one also gets a
    // publish name.
    QSqlQuery t(db);
    t.prepare(QStringLiteral("INSERT INTO MQTTTopics (Notes, TopicName, PublishName, QOS) VALUES (?,?,?,?)"));
    for (int i = 0; i < count; i += 6) {
        t.addBindValue(QStringLiteral("Var_%1").arg(i));
        t.addBindValue(QStringLiteral("plant/in/%1").arg(i));
        t.addBindValue(i % 12 == 0 ? QStringLiteral("plant/topic/%1").arg(i) : QString());
        t.addBindValue(1);
        t.exec();
    }
    db.commit();
}

void BM_ReloadModbus(benchmark::State& state)
{
    // The temporary directory, and with it the database file, is removed when dir goes out of
    // scope.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Quantrove.mdb"));
    QString error;
    // If the schema cannot be built, the benchmark is skipped with the error text instead of
    // timing an empty rebuild.
    if (!schema::createDatabase(path, schema::Kind::Config, false, &error)) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    {
        // The inner scope ends db and every object that uses it before the connection is closed by
        // name below.
        QSqlDatabase db = ConfigDatabase::open(QStringLiteral("bench"), path);
        insertVariables(db, int(state.range(0)));
        VariableRegistry registry;
        QObject owner;
        ComponentList module;
        ReloadContext context;
        // The context gets device links enabled and a component list and owner for counter timers,
        // so counter shapes have somewhere to put their timers.
        context.deviceLinkEnabled = true;
        context.counterTimers.components = &module;
        context.counterTimers.owner = &owner;
        for (auto _ : state) {
            // Every iteration rebuilds the same registry from the same unchanged database, so each
            // timed pass does the full rebuild.
            ReloadModbus(db, registry, context);
            benchmark::DoNotOptimize(registry.CurrentValues.count());
        }
        // These counters are read after the loop, so they report the sizes left by the last
        // rebuild.
        state.counters["entries"] = registry.CurrentValues.count();
        // This reports DeviceTables[2]'s size multiplied by ValueKindCount.
        state.counters["device"] = double(registry.DeviceTables[2].size() * ValueKindCount);
        state.counters["timers"] = module.count();
    }
    ConfigDatabase::close(QStringLiteral("bench"));
}
BENCHMARK(BM_ReloadModbus)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::BenchGoals goals; // no figure of its own to meet: a rebuild that fails fails the run
    goals.run();
    benchmark::Shutdown();
    return goals.result();
}
