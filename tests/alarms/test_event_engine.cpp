// The event engine's conditions and edge logic over event rows of a real
// configuration database: value sequences give firings and releases.
#include "HeapInUse.h"
#include "SchemaScript.h"
#include "alarms/EventEngine.h"
#include "engine/CLineParser.h"
#include "platform/Clock.h"
#include "platform/ConfigDatabase.h"
#include "platform/MarkedTimer.h"
#include "registry/VariableRegistry.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace qr {
namespace {

// Connection name of the temporary configuration database; each engine is given it too.
const QString Db = QStringLiteral("events_config");

// One condition row: the item ID, the symbol and value as an editor stores them, and the
// ConditionParameter text that the engine evaluates. A parameter of '1' gives no firing, because
// the result must be TRUE.
struct Condition {
    int item;
    const char* symbol;
    const char* value;
    const char* parameter;
};

// Each test gets a fresh configuration database in a temporary folder, a manual clock, a registry
// of five variables, and five items on panel 1 whose Notes map item IDs to variable names.
class EventEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QString error;
        // A failed creation ends SetUp with the error text.
        ASSERT_TRUE(schema::createDatabase(dir.filePath("Quantrove.mdb"), schema::Kind::Config, false, &error))
            << error.toStdString();
        db = ConfigDatabase::open(Db, dir.filePath("Quantrove.mdb"));
        clock.setNow(46369.5); // 2026-12-13 12:00:00
        Clock::install(&clock);
        // Each 'Name=value' entry is split at its first '='. Everything after that '=' is the
        // value, so Stamp keeps its whole date and time. Both value arguments of appendBoth get
        // the same text.
        registry.reset("anonymous");
        for (const char* v : {"Level=50", "Counter=0", "Mode=MANUAL", "Pump=0", "Stamp=2026-12-01 08:30:00"}) {
            const QString e = v;
            registry.appendBoth(e.section('=', 0, 0), e.section('=', 1), e.section('=', 1));
        }
        // the panel's items: ID, variable, value kind (item 5 names no variable of the registry)
        const char* items[][3] = {{"1", "Level", "Float"},
                                  {"2", "Counter", "Integer 16-bit (signed)"},
                                  {"3", "Mode", "ASCII Strings"},
                                  {"4", "Pump", "Boolean"},
                                  {"5", "Gone", "Float"}};
        for (const auto& i : items)
            sql("INSERT INTO TagItem (PanelID, ID, TagName, Notes, DataDisplay) VALUES (1, ?, ?, ?, ?)",
                {i[0], QStringLiteral("ItemTagData") + i[0], i[1], i[2]});
    }

    void TearDown() override
    {
        // The handle is released before its named connection is closed, and the clock is
        // uninstalled so no later test reads it.
        db = {};
        ConfigDatabase::close(Db);
        Clock::install(nullptr);
    }

    // Runs a prepared statement with positional values. An ASSERT inside a void helper ends only
    // the helper, so a failing statement is reported with its SQL and the driver's error while the
    // test carries on.
    void sql(const QString& statement, const QVariantList& values = {})
    {
        QSqlQuery q(db);
        q.prepare(statement);
        for (const QVariant& v : values) q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << statement.toStdString() << " " << q.lastError().text().toStdString();
    }

    // One event with its conditions and one action without a new value on
    // item 1 (its firing writes one tagevent row).
    int addEvent(const QString& name, bool runOnce, const std::vector<Condition>& conditions, int panel = 1)
    {
        // The new event's ID is read back as the largest EventID, and its conditions and action
        // are tied to it.
        sql("INSERT INTO TagEvent (PanelID, EventName, RunOnce) VALUES (?, ?, ?)", {panel, name, runOnce ? 1 : 0});
        QSqlQuery q(db);
        q.exec("SELECT max(EventID) FROM TagEvent");
        q.next();
        const int id = q.value(0).toInt();
        for (const Condition& c : conditions)
            sql("INSERT INTO TagCondition (EventID, ID, ConditionSymbol, DataValue, ConditionParameter) VALUES (?, ?, ?, ?, ?)",
                {id, c.item, c.symbol, c.value, c.parameter});
        // The action names item 1 with an empty NewDataValue. It writes nothing to the variable,
        // and each firing gives the one queued row that the outcome letters count.
        sql("INSERT INTO TagAction (EventID, ActionName, ID, NewDataValue) VALUES (?, 'log', 1, '')", {id});
        return id;
    }

    // Stores into the variable's registry slot. The change tests compare successive stores.
    void set(const QString& name, const QString& value) { registry.store(registry.indexOf(name), value); }

    QTemporaryDir dir;
    QSqlDatabase db;
    ManualClock clock;
    VariableRegistry registry;
    // Shared by every engine made from this fixture except where a test gives one its own.
    TLineParser parser;
};

// A step sets variables ("Name=value", several separated by ";"; empty: no
// change), runs one pass and shows what happened: F fired, R released, . nothing.
struct EdgeCase {
    const char* name;
    bool runOnce;
    std::vector<Condition> conditions;
    std::vector<const char*> steps;
    // One letter per step.
    const char* outcome;
};

TEST_F(EventEngineTest, ValueSequencesGiveFiringsAndReleases)
{
    // Trace of 'level once': 50 gives '.', 80.5 fires (F), 90 and the empty step stay latched
    // ('.'), 70 releases (R), 81 fires again. In 'text =', ' AUTO ' still fires, 'auto' releases
    // because case counts, and 'AUTO' fires.
    const EdgeCase cases[] = {
        {"level once", true, {{1, ">", "80", "Level > 80"}}, {"Level=50", "Level=80.5", "Level=90", "", "Level=70", "Level=81"}, ".F..RF"},
        {"level every pass", false, {{1, ">", "80", "Level > 80"}}, {"Level=50", "Level=81", "Level=90", "", "Level=70"}, ".FFF."},
        {"no conditions once", true, {}, {"", "", ""}, "F.."},
        {"no conditions every pass", false, {}, {"", "", ""}, "FFF"},
        {"change with =", false, {{2, "=", "ISNEWVALUE", "Counter = ISNEWVALUE"}}, {"", "Counter=1", "", "Counter=2", "Counter=2"}, ".F.F."},
        {"change with = once", true, {{2, "=", "ISNEWVALUE", "Counter = ISNEWVALUE"}}, {"Counter=1", "", "Counter=2"}, "FRF"},
        // the change stays unseen until the next store makes both sides equal
        {"no change with !", false, {{2, "!", "ISNEWVALUE", "Counter <> ISNEWVALUE"}}, {"", "Counter=5", "", "Counter=5"}, "F..F"},
        {"text =", true, {{3, "=", "AUTO", "Mode = AUTO"}}, {"Mode= AUTO ", "Mode=auto", "Mode=AUTO"}, "FRF"},
        {"text !", false, {{3, "!", "AUTO", "Mode <> AUTO"}}, {"Mode=AUTO", "Mode=HAND"}, ".F"},
        {"value that breaks the parse", false, {{1, ">", "80", "Level > 80"}}, {"Level=(", "Level=81"}, ".F"},
        {"result 1 is not TRUE", false, {{1, "=", "1", "1"}}, {""}, "."},
        {"two conditions", true, {{1, ">", "80", "Level > 80"}, {4, "=", "TRUE", "Pump = 1"}}, {"Level=90", "Pump=1", "Pump=0"}, ".FR"},
        {"negative number", false, {{1, "<", "-5", "Level < (-5)"}}, {"Level=-4", "Level=-6"}, ".F"},
        {"change test without variable", false, {{5, "=", "ISNEWVALUE", "Gone = ISNEWVALUE"}}, {"", ""}, "FF"},
    };
    // Each case starts from empty event tables and a fresh engine, so no latch carries over.
    for (const EdgeCase& c : cases) {
        sql("DELETE FROM TagEvent");
        sql("DELETE FROM TagCondition");
        sql("DELETE FROM TagAction");
        // Pump, Level, Counter and Mode go back to their start values; Stamp is not touched.
        for (const char* v : {"Level=50", "Counter=0", "Mode=MANUAL", "Pump=0"}) {
            set(QString(v).section('=', 0, 0), QString(v).section('=', 1));
            set(QString(v).section('=', 0, 0), QString(v).section('=', 1)); // no pending change
        }
        addEvent(c.name, c.runOnce, c.conditions);
        EventEngine engine(registry, parser, Db);
        int releases = 0;
        // Releases are seen only through this hook, and the counter tells an R from a quiet pass.
        engine.releaseActions = [&releases](EventEngine&, EventRow&) { ++releases; };
        engine.load(1);
        QString outcome;
        for (const char* step : c.steps) {
            // Empty parts are skipped, so an empty step only runs a pass.
            for (const QString& s : QString(step).split(';', Qt::SkipEmptyParts)) set(s.section('=', 0, 0), s.section('=', 1));
            const size_t rows = registry.EventQueue.size();
            const int released = releases;
            engine.pass();
            // A pass that both queues a row and releases counts as F.
            outcome += registry.EventQueue.size() > rows ? 'F' : releases > released ? 'R' : '.';
        }
        EXPECT_EQ(outcome.toStdString(), c.outcome) << c.name;
        // Emptying the queue keeps rows from piling up across cases.
        registry.EventQueue.removeFirst(registry.EventQueue.size());
    }
}

TEST_F(EventEngineTest, EventLogRowCarriesTheFilledNameTheStampAndTheValue)
{
    // At firing, {Level} in the name is filled with the variable's value, and both kinds of quotes
    // are kept.
    const int id = addEvent("Tank 'high' {Level} \"x\"", true, {{1, ">", "80", "Level > 80"}});
    // '@ Stamp' takes the row's time from the Stamp variable, while '@Nothing' names no variable
    // and falls back to the clock. Each row's value is the value of the action's item.
    sql("INSERT INTO TagAction (EventID, ActionName, ID, NewDataValue) VALUES (?, 'stamp @ Stamp', 4, '')", {id});
    sql("INSERT INTO TagAction (EventID, ActionName, ID, NewDataValue) VALUES (?, 'no variable @Nothing', 3, '')", {id});
    // An action with a new value gives no log row, so four actions yield three rows, in action
    // order.
    sql("INSERT INTO TagAction (EventID, ActionName, ID, NewDataValue) VALUES (?, 'a write', 1, '100')", {id});
    EventEngine engine(registry, parser, Db);
    engine.load(1);
    set("Level", "90.5");
    engine.pass();
    std::vector<std::string> rows;
    for (const EventLogRow& r : registry.EventQueue.rows())
        rows.push_back(QStringLiteral("%1|%2|%3|%4|%5").arg(r.EventName, r.DataDateTime).arg(r.ID).arg(r.DataValue).arg(r.PostToServer).toStdString());
    EXPECT_EQ(rows, (std::vector<std::string>{"Tank 'high' 90.5 \"x\"|2026-12-13 12:00:00|1|90.5|0",
                                              "Tank 'high' 90.5 \"x\"|2026-12-01 08:30:00|4|0|0",
                                              "Tank 'high' 90.5 \"x\"|2026-12-13 12:00:00|3|MANUAL|0"}));
}

TEST_F(EventEngineTest, EachWindowKeepsItsOwnLatches)
{
    addEvent("pump", true, {{4, "=", "TRUE", "Pump = 1"}});
    EventEngine mainWindow(registry, parser, Db);
    TLineParser popUpParser;
    // Each engine has its own parser, while both share the registry and its queue.
    EventEngine popUp(registry, popUpParser, Db);
    mainWindow.load(1);
    popUp.load(1);
    set("Pump", "1");
    mainWindow.pass();
    EXPECT_EQ(registry.EventQueue.size(), 1u);
    popUp.pass(); // its own latch: it fires too
    EXPECT_EQ(registry.EventQueue.size(), 2u);
    // Both are latched, so a second pass of each queues nothing.
    mainWindow.pass();
    popUp.pass();
    EXPECT_EQ(registry.EventQueue.size(), 2u);
    EXPECT_TRUE(mainWindow.events()[0].EventAction);
    set("Pump", "0");
    // Only popUp runs after Pump drops, so only its latch clears.
    popUp.pass();
    EXPECT_FALSE(popUp.events()[0].EventAction);
    EXPECT_TRUE(mainWindow.events()[0].EventAction);
    // the stored latch column is not the engine's
    QSqlQuery q(db);
    // The engines never write their latch back, so TagEvent.EventAction stays 0.
    q.exec("SELECT EventAction FROM TagEvent");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);
}

TEST_F(EventEngineTest, ActionThatStopsTheEngineEndsThePassAndDisablesTheTimer)
{
    addEvent("first", false, {});
    addEvent("second", false, {});
    EventEngine engine(registry, parser, Db);
    engine.load(1);
    // A paced timer tagged Running, whose handler runs the engine's timer entry.
    MarkedTimer timer("VrEvent", 100, MarkedTimer::Kind::Paced);
    timer.setTag(tag::Running);
    timer.setEnabled(true);
    std::vector<QString> ran;
    // The first event's actions switch the tag to Stopped, and the pass then stops before
    // 'second'.
    engine.runActions = [&](EventEngine&, EventRow& e) {
        ran.push_back(e.EventName);
        timer.setTag(tag::Stopped);
    };
    timer.setHandler([&] { engine.VrEventTimer(timer); });
    timer.fire();
    EXPECT_EQ(ran, std::vector<QString>{"first"});
    EXPECT_FALSE(timer.enabled());
    // Firing the disabled timer runs nothing more.
    timer.fire();
    EXPECT_EQ(ran.size(), 1u);
}

TEST_F(EventEngineTest, OnlyTheEventsOfThePanelAreLoaded)
{
    addEvent("here", false, {{1, ">", "80", "Level > 80"}});
    addEvent("elsewhere", false, {});
    // Moves the second event to panel 2, so load(1) must skip it.
    sql("UPDATE TagEvent SET PanelID = 2 WHERE EventName = 'elsewhere'");
    EventEngine engine(registry, parser, Db);
    engine.load(1);
    ASSERT_EQ(engine.events().size(), 1u);
    // The condition on item 1 resolves through Notes to Level and its registry index, and the
    // action on item 1 gets the same index.
    const EventCondition& c = engine.events()[0].conditions.at(0);
    EXPECT_EQ(c.ioVarName, "Level");
    EXPECT_EQ(c.NodeID, registry.indexOf("Level"));
    EXPECT_EQ(engine.events()[0].actions.at(0).ParamID, registry.indexOf("Level"));
}

// A change test on a text variable that keeps receiving a new long value,
// beside a change test on a counter, whose condition text is new at each
// count: pass after pass the memory stays where it was after the first one.
TEST_F(EventEngineTest, ChangeTestsOnLongTextsLeaveTheMemoryFlat)
{
    addEvent("long text", false, {{3, "=", "ISNEWVALUE", "Mode = ISNEWVALUE"}});
    addEvent("count", false, {{2, "=", "ISNEWVALUE", "Counter = ISNEWVALUE"}});
    EventEngine engine(registry, parser, Db);
    engine.load(1);
    std::size_t firstPass = 0;
    for (int pass = 1; pass <= 200; ++pass) {
        set("Mode", QString(200'000, QChar(u'a' + pass % 26)));
        set("Counter", QString::number(pass));
        engine.pass();
        ASSERT_EQ(registry.EventQueue.size(), 2u) << "pass " << pass; // both changes seen
        // Emptying the queue keeps its rows out of the measure.
        registry.EventQueue.removeFirst(registry.EventQueue.size());
        // The baseline is taken after the first pass, once the engine's buffers exist.
        if (pass == 1) firstPass = test::heapInUse();
        // 16u << 20 is 16 MiB, room for about forty such values, well under the roughly 80 MB that
        // one kept copy per pass would reach over 200 passes.
        ASSERT_LE(test::heapInUse(), firstPass + (16u << 20)) << "pass " << pass; // a value takes 400 KB
    }
}

} // namespace
} // namespace qr

int main(int argc, char** argv)
{
    // Qt's SQL layer needs an application instance before any connection is opened.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
