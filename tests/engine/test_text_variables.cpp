// The text program-variable timer: the value of every source form, templates
// filled in one pass, the expansion of a JSON array held by another variable
// into entries of their own (appended to both value lists together), the
// conversion of the field values, the pass that a payload without list or
// object ends, publish on change, and what broken formulas and values from
// outside do to a pass.
#include "ProgramTableFixture.h"

#include "engine/TextVariables.h"

namespace qr::test {
namespace {

class TextTest : public ProgramTableTest {
protected:
    TextTest() : ProgramTableTest("TimeStringVar", ValueKind::AsciiString)
    {
        texts.setPublisher(&publisher);
        texts.setSerialText([this] { return serialText; });
    }

    void tick() { texts.TimeStringVarTimer(timer); }
    std::optional<QString> raisedByTick() { return raisedBy([this] { tick(); }); }

    // Entries from index `from` on, as "name=value" texts.
    static QStringList entriesFrom(const ValueList& list, int from)
    {
        QStringList texts;
        for (int i = from; i < list.count(); ++i) texts << list.textAt(i);
        return texts;
    }

    TextVariables texts{registry, parsers};
};

struct SourceCase {
    const char* scaling;
    const char* defaultData;
    const char* expected; // nullptr: nothing stored, the variable keeps "init"
};

TEST_F(TextTest, EverySourceFormStoresItsText)
{
    const SourceCase cases[] = {
        {"$temp:Payload", "", "21.5"},
        {"$temp:Missing", "", nullptr},
        {"COM1:,2", "", "20"},
        {"COM1:,9", "", "30"},       // fewer pieces: the last one, trimmed
        {"COM1:2.3", "", "0,2"},
        {"COM1:x", "", nullptr},     // picks nothing: the text kind starts empty
        {"?Tank>40", "Pump1:Idle", "running"},
        {"?Tank>40", "Go:Idle", "Go"},
        {"?Tank<40", "Pump1:Idle", nullptr}, // Idle names no variable
        {"?Tank<40", "Go", "0"},
        {"pump1", "", "running"},    // the name of a variable, any case: its text
        {"Tank*2", "", "84"},
        {"Tank/0", "", ""},          // an evaluation error gives the empty text
        {"", "Level is {Tank}", "Level is 42"},
        {"", "{PUMP1}/{Nothing}", "running/0"},
        {"", "{Nested} and {Tank}", "{Tank} and 42"}, // a value holding {X} is not expanded again
        {"", "abc", nullptr},        // no template: nothing computed
        {"", "", nullptr},
    };
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(std::string("Scaling '") + c.scaling + "' DefaultData '" + c.defaultData + "'");
        restart();
        add(QStringLiteral("Payload"), QStringLiteral(R"({"temp":21.5})"));
        add(QStringLiteral("Pump1"), QStringLiteral("running"));
        add(QStringLiteral("Tank"), QStringLiteral("42"));
        add(QStringLiteral("Nested"), QStringLiteral("{Tank}"));
        serialText = QStringLiteral("10,20, 30 \r\n");
        addProgram(QStringLiteral("V"), QString::fromUtf8(c.scaling), QString::fromUtf8(c.defaultData));
        ASSERT_FALSE(raisedByTick());
        EXPECT_EQ(value("V"), c.expected ? QString::fromUtf8(c.expected) : QStringLiteral("init"));
    }

    // stored on every tick: the copy follows its variable
    set(QStringLiteral("Tank"), QStringLiteral("7"));
    addProgram(QStringLiteral("Copy"), QStringLiteral("TANK"));
    tick();
    EXPECT_EQ(value("Copy"), "7");
    set(QStringLiteral("Tank"), QStringLiteral("8"));
    tick();
    EXPECT_EQ(value("Copy"), "8");
}

struct ExpansionCase {
    const char* payload; // nullptr: no variable Rows
    QStringList entries; // appended to the value lists, in order
    bool passEnds;
};

TEST_F(TextTest, ArrayPayloadBecomesOneEntryPerField)
{
    const QStringList pumpAndFan{"Tbl001001=1", "Tbl001002=Pump", "Tbl002001=2", "Tbl002002=Fan"};
    const ExpansionCase cases[] = {
        {R"([{"id":1,"name":"Pump"},{"id":2,"name":"Fan"}])", pumpAndFan, false},
        {R"({"id":1,"name":"Pump"})", {"Tbl001001=1", "Tbl001002=Pump"}, false},
        {R"({"rows":[{"id":1,"name":"Pump"},{"id":2,"name":"Fan"}]})", pumpAndFan, false},
        {R"([{"a":"x", "b":1}])", {"Tbl001001=x", "Tbl001002=1"}, false}, // a blank after the comma
        {R"([{"id":1},{"id":2},{"id":3}])", {"Tbl001001=1", "Tbl002001=2", "Tbl003001=3"}, false},
        {"[1,2,3]", {}, false},       // plain values are no objects
        {R"(["a","b"])", {}, false},
        {"0", {}, false},             // never received
        {nullptr, {}, false},
        {"42", {}, true},             // neither list nor object
        {"[]", {}, true},
        {"plain text", {}, true},
    };
    for (const ExpansionCase& c : cases) {
        SCOPED_TRACE(c.payload ? c.payload : "(no variable Rows)");
        restart();
        if (c.payload) add(QStringLiteral("Rows"), QString::fromUtf8(c.payload));
        addProgram(QStringLiteral("Before"), QStringLiteral("1+1"));
        addProgram(QStringLiteral("Tbl"), QStringLiteral("@Rows"));
        addProgram(QStringLiteral("After"), QStringLiteral("2+2"));
        const int count = registry.CurrentValues.count();
        registry.ValuesProduced = false;
        ASSERT_FALSE(raisedByTick());
        EXPECT_EQ(entriesFrom(registry.CurrentValues, count), c.entries);
        EXPECT_EQ(value("Tbl"), "init") << "the owner's own entry is not changed";
        EXPECT_EQ(value("Before"), "2");
        EXPECT_EQ(value("After"), c.passEnds ? "init" : "4");
        EXPECT_TRUE(registry.ValuesProduced);
    }
}

TEST_F(TextTest, FieldValuesAreConverted)
{
    clock.setNow(at(2025, 1, 2, 3, 4, 5));
    add(QStringLiteral("Rows"),
        QStringLiteral(R"([{"v":23.1,"w":21.5,"x":null,"y":-5,"z":true,"s":"a,b",)"
                       R"("t":"2024-03-01T10:20:30.123Z","q":"Temp: high","e":1e3,"d":"2024-03-01 10:20:30"}])"));
    addProgram(QStringLiteral("T"), QStringLiteral("@Rows"));
    tick();
    const char* expected[] = {"23.1000003814697", "21.5", "0", "-5", "true", "a,b", "2024-03-01 10:20:30",
                              "2025-01-02 03:04:05", "1000", "2024-03-01 10:20:30"};
    int field = 1;
    for (const char* e : expected) {
        const QString name = QStringLiteral("T001%1").arg(field++, 3, 10, QLatin1Char('0'));
        EXPECT_EQ(value(name), e) << name.toStdString();
    }

    // the conversion on its own
    const double now = clock.now();
    const struct {
        const char* raw;
        const char* expected;
    } values[] = {
        {"NAN", "0"},
        {" null", "0"},                                 // a blank after the ":"
        {R"( "2024-03-01T10:20:30Z")", "2024-03-01 10:20:30"},
        {"1,5", "15"},                                  // commas of an unquoted value dropped
        {"1e300", "1e300"},                             // beyond single precision: as written
        {"2024/03/01", "2024/03/01"},
        {"abc:def", "abc:def"},                         // no date-time: the text
        {R"("12:30")", "1899-12-30 12:30:00"},          // a time alone is a time of day 0
        {R"("ab:c")", "ab:c"},                          // shorter than five characters
        {R"("Twelve")", "Twelve"},
        {"", ""},
    };
    for (const auto& v : values)
        EXPECT_EQ(arrayFieldValue(QString::fromUtf8(v.raw), now), v.expected) << v.raw;
}

TEST_F(TextTest, ArrayEntriesStayParallelInBothLists)
{
    add(QStringLiteral("Rows"), QStringLiteral(R"([{"id":1,"name":"Pump"},{"id":2,"name":"Fan"}])"));
    // LastPublished starts as DefaultData (empty), which equals the initial value
    addProgram(QStringLiteral("Tbl"), QStringLiteral("@Rows"), {}, {}).PublishName = QStringLiteral("plant/tbl");
    const int count = registry.CurrentValues.count();
    tick();
    ASSERT_EQ(registry.CurrentValues.count(), count + 4);
    ASSERT_EQ(registry.PreviousValues.count(), count + 4);
    for (int i = count; i < count + 4; ++i) {
        EXPECT_EQ(registry.PreviousValues.nameAt(i), registry.CurrentValues.nameAt(i));
        EXPECT_EQ(registry.IsiLama(i), "") << "appended with an empty previous value";
    }

    // later values follow the store convention; a field that went keeps its value
    set(QStringLiteral("Rows"), QStringLiteral(R"([{"id":1,"name":"Mixer"}])"));
    tick();
    tick();
    EXPECT_EQ(registry.CurrentValues.count(), count + 4) << "no entry is appended twice";
    const int name = registry.indexOf(QStringLiteral("Tbl001002"));
    EXPECT_EQ(registry.IsiData(name), "Mixer");
    EXPECT_EQ(registry.IsiLama(name), "Mixer");
    EXPECT_EQ(value("Tbl002002"), "Fan");
    EXPECT_TRUE(publisher.sent.isEmpty()) << "array entries are never published";

    // entries live in the value lists only: a rebuild drops them, the next tick makes them again
    restart();
    add(QStringLiteral("Rows"), QStringLiteral(R"([{"id":1}])"));
    addProgram(QStringLiteral("Tbl"), QStringLiteral("@Rows"));
    tick();
    EXPECT_EQ(value("Tbl001001"), "1");
    EXPECT_EQ(registry.indexOf(QStringLiteral("Tbl002002")), -1);
    EXPECT_EQ(registry.CurrentValues.count(), registry.PreviousValues.count());
}

TEST_F(TextTest, OddPayloadsNeverHangOrBreakTheLists)
{
    const char* payloads[] = {"}{", "{", "}", "[}", "]{[", R"({"a":"b\"})", "{,,,}", R"({"":})", "[{]}",
                              "{{{}}}", R"({"a":1}}}})", R"("}")", R"([{"a":{"b":1},"c":[1,2]}])", R"({"a":"}")",
                              R"(x}{"a":1)", R"({",":",","}":"{"})", R"([{"a":1},,,{"b":2}])", "{:}"};
    for (const char* p : payloads) {
        SCOPED_TRACE(p);
        restart();
        add(QStringLiteral("Rows"), QString::fromUtf8(p));
        addProgram(QStringLiteral("Tbl"), QStringLiteral("@Rows"));
        for (int i = 0; i < 2; ++i) ASSERT_FALSE(raisedByTick());
        EXPECT_EQ(registry.CurrentValues.count(), registry.PreviousValues.count());
        EXPECT_EQ(value("Tbl"), "init");
    }
}

TEST_F(TextTest, PassEndedAtAnArrayPublishesNothingBehindIt)
{
    add(QStringLiteral("Rows"), QStringLiteral("42"));
    addProgram(QStringLiteral("First"), QStringLiteral("1+1")).PublishName = QStringLiteral("t/first");
    addProgram(QStringLiteral("Tbl"), QStringLiteral("@Rows")).PublishName = QStringLiteral("t/tbl");
    addProgram(QStringLiteral("Last"), QStringLiteral("Rows")).PublishName = QStringLiteral("t/last");

    // a tick that begins with the stop marker does nothing at all
    timer.setTag(tag::Stopped);
    registry.ValuesProduced = false;
    tick();
    EXPECT_FALSE(registry.ValuesProduced);
    EXPECT_TRUE(publisher.sent.isEmpty());
    timer.setTag(tag::Running);

    tick();
    tick();
    EXPECT_TRUE(registry.ValuesProduced);
    EXPECT_EQ(value("Last"), "init");
    ASSERT_EQ(publisher.sent.size(), 1) << publisher.sent.join(' ').toStdString();
    EXPECT_EQ(publisher.sent[0], "t/first|2|0");

    // a list arrives: the pass goes on and each change is published once, at
    // the record's place in the table
    set(QStringLiteral("Rows"), QStringLiteral(R"([{"id":1}])"));
    tick();
    tick();
    EXPECT_EQ(publisher.sent.mid(1), (QStringList{"t/tbl|init|1", R"(t/last|[{"id":1}]|2)"}));
    set(QStringLiteral("Rows"), QStringLiteral(R"([{"id":2}])"));
    tick();
    EXPECT_EQ(publisher.sent.last(), R"(t/last|[{"id":2}]|2)");
    EXPECT_EQ(publisher.sent.size(), 4);
}

TEST_F(TextTest, BrokenFormulasAndOutsideValues)
{
    add(QStringLiteral("Raw"), QStringLiteral("ABS(1+)")); // as a payload could deliver it
    add(QStringLiteral("A"), QStringLiteral("3"));
    addProgram(QStringLiteral("Double"), QStringLiteral("Raw*2"));
    addProgram(QStringLiteral("Choice"), QStringLiteral("?Raw>1"), QStringLiteral("a:b"));
    addProgram(QStringLiteral("Copy"), QStringLiteral("Raw")); // a copy never parses the value
    addProgram(QStringLiteral("Fine"), QStringLiteral("A*2"));
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(raisedByTick());
    EXPECT_EQ(value("Double"), "init");
    EXPECT_EQ(value("Choice"), "init");
    EXPECT_EQ(value("Copy"), "ABS(1+)");
    EXPECT_EQ(value("Fine"), "6");
    for (const char* name : {"Double", "Choice"})
        EXPECT_EQ(logLines().filter(QString::fromLatin1(name) + ": EInvalidExpressionError").size(), 1) << name;

    // a formula or selector that is itself broken is logged once for its
    // record; nothing reaches the exception policy and the pass goes on
    const struct {
        const char* scaling;
        const char* className;
    } broken[] = {{"A#2", "EIllegalCharacterError"}, {"?(A>1", "EBracketError"}, {"COM1:a.2", "EConvertError"}};
    int n = 0;
    for (const auto& b : broken) {
        SCOPED_TRACE(b.scaling);
        restart();
        const QString name = QStringLiteral("Broken%1").arg(++n);
        add(QStringLiteral("A"), QStringLiteral("3"));
        addProgram(name, QString::fromUtf8(b.scaling), QStringLiteral("x:y"));
        addProgram(QStringLiteral("After"), QStringLiteral("A+2"));
        for (int i = 0; i < 2; ++i) {
            registry.ValuesProduced = false;
            EXPECT_FALSE(raisedByTick());
            EXPECT_EQ(value(name), "init");
            EXPECT_EQ(value("After"), "5");
            EXPECT_TRUE(registry.ValuesProduced);
        }
        EXPECT_EQ(logLines().filter(name + QStringLiteral(": ") + QString::fromUtf8(b.className)).size(), 1);
    }
}

} // namespace
} // namespace qr::test
