// The Boolean program-variable timer: list matches against a watched
// variable, formulas stored as "1" and "0", JSON and serial texts stored as
// they come, sources that compute nothing, records without an entry of their
// own, publish on change, and what broken formulas and values from outside do
// to a pass.
#include "ProgramTableFixture.h"

#include "engine/BooleanVariables.h"

namespace qr::test {
namespace {

class BooleanTest : public ProgramTableTest {
protected:
    BooleanTest() : ProgramTableTest("TimeCoilVar", ValueKind::Boolean)
    {
        booleans.setPublisher(&publisher);
        booleans.setSerialText([this] { return serialText; });
    }

    void tick() { booleans.TimeCoilVarTimer(timer); }
    std::optional<QString> raisedByTick() { return raisedBy([this] { tick(); }); }

    BooleanVariables booleans{registry, parsers};
};

struct MatchCase {
    const char* list;
    const char* watchedName; // DefaultData
    const char* mode;        // value of the variable Mode
    const char* expected;
};

TEST_F(BooleanTest, ListMatchAgainstTheWatchedValue)
{
    const MatchCase cases[] = {
        {"?RUN:START", "Mode", "start", "1"},
        {"?RUN:START", "Mode", "STOP", "0"},
        {"?RUN:START", "Mode", "un", "1"},  // part of an item
        {"?RUN:START", "Mode", "", "0"},    // an empty value matches nothing
        {"?RUN:START", "mode", "run", "1"}, // the watched name ignoring case
        {"?run:start", "Mode", "RUN", "1"},
        {"?RUN:START", "Mode", "RUN:START", "0"}, // items are compared one by one
        {"?RUN::START", "Mode", "x", "0"},
        {"?", "Mode", "x", "0"},
        {"?RUN:START", "Nothing", "run", "0"},
        {"?ANONYMOUS", "TALVO_Quantrove_Operator", "x", "0"}, // never the operator entry
        {"?RUN:START", "", "run", "0"},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " DefaultData " + c.watchedName + " Mode '" + c.mode + "'");
        restart();
        add(QStringLiteral("Mode"), QString::fromUtf8(c.mode));
        addProgram(QStringLiteral("B"), QString::fromUtf8(c.list), QString::fromUtf8(c.watchedName));
        ASSERT_FALSE(raisedByTick());
        EXPECT_EQ(value("B"), c.expected);
    }
}

struct SourceCase {
    const char* scaling;
    const char* a; // value of the variable A
    const char* expected; // nullptr: nothing stored, the variable keeps "init"
};

TEST_F(BooleanTest, EverySourceFormStoresItsText)
{
    const SourceCase cases[] = {
        {"A>5", "6", "1"},
        {"A>5", "4", "0"},
        {"A>5", "x", "0"},          // an unknown name reads as 0
        {"1/0", "6", "0"},          // an evaluation error gives "0"
        {"A", "6", "1"},            // neither TRUE nor FALSE: a number other than 0 is "1"
        {"A-6", "6", "0"},
        {"A*0.5", "1", "1"},
        {"$on:Payload", "6", "true"},  // as cut, not "1"
        {"$off:Payload", "6", nullptr},
        {"COM1:", "6", "1"},
        {"COM1:x", "6", "0"},       // picks nothing: the Boolean kind starts with "0"
        {"COM1:5.1", "6", nullptr}, // past the end of the serial text
        {"*1@3#5", "6", nullptr},   // a device address computes nothing
        {"@Rows", "6", nullptr},
        {"", "6", nullptr},
    };
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(std::string(c.scaling) + " A=" + c.a);
        restart();
        add(QStringLiteral("A"), QString::fromUtf8(c.a));
        add(QStringLiteral("Payload"), QStringLiteral(R"({"on":true})"));
        add(QStringLiteral("Rows"), QStringLiteral(R"([{"a":1}])"));
        serialText = QStringLiteral("1\r\n");
        addProgram(QStringLiteral("B"), QString::fromUtf8(c.scaling));
        ASSERT_FALSE(raisedByTick());
        EXPECT_EQ(value("B"), c.expected ? QString::fromUtf8(c.expected) : QStringLiteral("init"));
        EXPECT_EQ(registry.CurrentValues.count(), 5) << "no entries of an array";
    }
}

TEST_F(BooleanTest, PublishOnChangeAndRecordsWithoutAnEntry)
{
    add(QStringLiteral("A"), QStringLiteral("6"));
    // written by operators or the MQTT receive path only
    addProgram(QStringLiteral("Coil"), QStringLiteral("*1@1#0"), QStringLiteral("0"), QStringLiteral("0"))
        .PublishName = QStringLiteral("plant/coil");
    addProgram(QStringLiteral("High"), QStringLiteral("A>5"), QStringLiteral("0"), QStringLiteral("0"))
        .PublishName = QStringLiteral("plant/high");
    // a record placed on the operator entry is skipped whole: not computed, not published
    VariableRecord& onOperator = addProgram(QStringLiteral("Stray"), QStringLiteral("A>5"));
    onOperator.ValueIndex = 0;
    onOperator.PublishName = QStringLiteral("plant/stray");

    for (int i = 0; i < 3; ++i) tick();
    EXPECT_EQ(publisher.sent, QStringList{"plant/high|1|1"});
    EXPECT_EQ(registry.IsiData(0), "anonymous");

    set(QStringLiteral("Coil"), QStringLiteral("1"));
    set(QStringLiteral("A"), QStringLiteral("4"));
    tick();
    tick();
    EXPECT_EQ(publisher.sent, (QStringList{"plant/high|1|1", "plant/coil|1|0", "plant/high|0|1"}));
    EXPECT_TRUE(registry.ValuesProduced);
}

TEST_F(BooleanTest, BrokenFormulasAndOutsideValues)
{
    add(QStringLiteral("Raw"), QStringLiteral("ABS(1+)")); // as a payload could deliver it
    add(QStringLiteral("A"), QStringLiteral("6"));
    addProgram(QStringLiteral("FromRaw"), QStringLiteral("Raw>1"));
    addProgram(QStringLiteral("Broken"), QStringLiteral("A>#"));
    addProgram(QStringLiteral("Selector"), QStringLiteral("COM1:,k"));
    addProgram(QStringLiteral("Fine"), QStringLiteral("A>5"));
    serialText = QStringLiteral("1,0");

    for (int i = 0; i < 3; ++i) {
        registry.ValuesProduced = false;
        EXPECT_FALSE(raisedByTick()) << "a configuration fault costs its record its turn only";
        EXPECT_TRUE(registry.ValuesProduced);
    }
    EXPECT_EQ(value("FromRaw"), "init");
    EXPECT_EQ(value("Broken"), "init");
    EXPECT_EQ(value("Selector"), "init");
    EXPECT_EQ(value("Fine"), "1");
    const QStringList lines = logLines();
    EXPECT_EQ(lines.filter("FromRaw: EInvalidExpressionError").size(), 1) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.filter("Selector: EConvertError").size(), 1) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.filter("Broken: EIllegalCharacterError").size(), 1) << lines.join('\n').toStdString();

    // the value mends: the formula works again
    set(QStringLiteral("Raw"), QStringLiteral("2"));
    EXPECT_FALSE(raisedByTick());
    EXPECT_EQ(value("FromRaw"), "1");
}

} // namespace
} // namespace qr::test
