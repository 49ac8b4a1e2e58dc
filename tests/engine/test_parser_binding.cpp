// The registry and scratch bindings as the parser calls them (upper-cased
// names), the scratch list's replace-or-append, and the timers' parsers.
#include "engine/ParserBinding.h"
#include "engine/TimerParsers.h"
#include "registry/VariableRegistry.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <set>

using namespace qr;

namespace {

struct LookupCase {
    const char* name;
    bool found;
    const char* value;
};

class BindingTest : public ::testing::Test {
protected:
    // Both lists are filled in a fixed order because the bindings answer with the first entry
    // whose name matches ignoring case, so the later TEMP=99 and RAW=99 entries must stay hidden
    // behind Temp and Raw.
    BindingTest()
    {
        registry.appendBoth(QStringLiteral("Temp"), QStringLiteral("25"), QStringLiteral("24"));
        registry.appendBoth(QStringLiteral("TEMP"), QStringLiteral("99"), QStringLiteral("99"));
        registry.appendBoth(QStringLiteral("Blank"), QString(), QString());
        registry.appendBoth(QStringLiteral("A"), QStringLiteral("x=y"), QStringLiteral("x=y"));
        // Appended to both lists directly instead of through appendBoth, so this entry has no "="
        // and must not count as a variable.
        registry.CurrentValues.append(QStringLiteral("NoSep"));
        registry.PreviousValues.append(QStringLiteral("NoSep"));

        // In the scratch list a found empty value stays empty, unlike the registry binding, which
        // reads it as "0"; Bare is appended with no value part at all.
        scratch.append(QStringLiteral("Temp"), QString());
        scratch.append(QStringLiteral("Raw"), QStringLiteral("12"));
        scratch.append(QStringLiteral("RAW"), QStringLiteral("99"));
        scratch.append(QStringLiteral("Bare"));
    }

    VariableRegistry registry;
    ValueList scratch;
};

TEST_F(BindingTest, RegistryBindingFindsFirstEntryIgnoringCaseAndReadsEmptyAsZero)
{
    const RegistryBinding binding(registry.CurrentValues);
    const LookupCase cases[] = {
        {"TEMP", true, "25"},      // Temp=25 comes before TEMP=99
        {"temp", true, "25"},
        {"BLANK", true, "0"},      // empty value
        {"A", true, "x=y"},        // value after the first "="
        {"NOSEP", false, "0"},     // an entry without "=" is no variable
        {"MISSING", false, "0"},
        {"TALVO_QUANTROVE_OPERATOR", true, "anonymous"},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(binding.FindVar(name), c.found);
        // Starts from a non-empty text, so each case shows that VarValue overwrites the output
        // even for a name it does not find.
        QString value = QStringLiteral("stale");
        binding.VarValue(name, value);
        EXPECT_EQ(value, QString::fromLatin1(c.value));
    }
}

// Bare has no "=", so, like NoSep in the registry, it is not found; a missing name reads "0" here
// too, although a found empty value stays empty.
TEST_F(BindingTest, ScratchBindingKeepsEmptyValuesAndReadsMissingAsZero)
{
    const ScratchBinding binding(scratch);
    const LookupCase cases[] = {
        {"TEMP", true, ""},
        {"RAW", true, "12"},
        {"raw", true, "12"},
        {"BARE", false, "0"},
        {"MISSING", false, "0"},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(binding.FindVarOne(name), c.found);
        QString value = QStringLiteral("stale");
        binding.VarValueOne(name, value);
        EXPECT_EQ(value, QString::fromLatin1(c.value));
    }
}

// The value call must answer for the name it is given, also when the lookup
// before it was about another name.
TEST_F(BindingTest, ValueFollowsTheAskedNameNotThePreviousLookup)
{
    const RegistryBinding registryBinding(registry.CurrentValues);
    QString value;
    // After looking up TEMP, VarValue is asked for A: the value call must resolve its own argument
    // and must not reuse the entry the lookup just found.
    ASSERT_TRUE(registryBinding.FindVar(QStringLiteral("TEMP")));
    registryBinding.VarValue(QStringLiteral("A"), value);
    EXPECT_EQ(value, QStringLiteral("x=y"));
    ASSERT_TRUE(registryBinding.FindVar(QStringLiteral("A")));
    registryBinding.VarValue(QStringLiteral("MISSING"), value);
    EXPECT_EQ(value, QStringLiteral("0"));

    const ScratchBinding scratchBinding(scratch);
    ASSERT_TRUE(scratchBinding.FindVarOne(QStringLiteral("RAW")));
    scratchBinding.VarValueOne(QStringLiteral("TEMP"), value);
    EXPECT_EQ(value, QString());
}

TEST_F(BindingTest, BindingsAnswerThroughTheParser)
{
    TLineParser parser;
    const RegistryBinding registryBinding(registry.CurrentValues);
    // bind installs the registry callbacks on the parser; temp*2 + blank + missing is 25*2 + 0 + 0
    // = 50, because the empty and the missing names both read as zero.
    registryBinding.bind(parser);
    parser.Parse(u"temp*2 + blank + missing");
    EXPECT_EQ(parser.Evaluate(), QStringLiteral("50"));

    const ScratchBinding scratchBinding(scratch);
    // Binding again replaces the registry callbacks, so the same parser now reads the scratch
    // list.
    scratchBinding.bind(parser);
    parser.Parse(u"raw*10 + temp");  // Temp is empty in the scratch list
    // An empty text is not a number and the scratch binding does not turn it into zero, so
    // evaluation raises instead of giving 120.
    EXPECT_THROW(parser.Evaluate(), ELineParserError);
    parser.Parse(u"raw*10");
    // The result is 120, not 990, because Raw=12 comes before RAW=99 and the first match wins here
    // as well.
    EXPECT_EQ(parser.Evaluate(), QStringLiteral("120"));
}

TEST(ScratchList, PlacesByReplacingTheFirstEntryOfTheNameOrAppending)
{
    struct Step {
        const char* name;
        const char* raw;
        const char* expected; // the whole list afterwards
    };
    // Each step places one entry and then checks the whole list, so both the order and the
    // replacement in place can be seen; a replaced entry takes the new spelling of its name, so
    // Raw becomes RAW.
    const Step steps[] = {
        {"Raw", "12", "Raw=12"},
        {"Other", "5", "Raw=12|Other=5"},
        {"RAW", "13", "RAW=13|Other=5"},  // same name ignoring case: replaced in place
        {"Other", "", "RAW=13|Other="},
        {"Eq", "a=b", "RAW=13|Other=|Eq=a=b"},
    };
    ValueList list;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        placeScratchEntry(list, QString::fromLatin1(s.name), QString::fromLatin1(s.raw));
        QStringList texts;
        for (int i = 0; i < list.count(); ++i) texts << list.textAt(i);
        EXPECT_EQ(texts.join(u'|'), QString::fromLatin1(s.expected));
    }
    // Lookup ignores case, and valueAt returns everything after the first "=", so a value that
    // itself holds "=" comes back whole.
    EXPECT_EQ(list.indexOfName(QStringLiteral("raw")), 0);
    EXPECT_EQ(list.valueAt(list.indexOfName(QStringLiteral("EQ"))), QStringLiteral("a=b"));
}

TEST(TimerParsersTest, EachTimerHasItsOwnParserAndEachKindItsTimers)
{
    TimerParsers parsers;
    std::set<const TLineParser*> distinct;
    std::set<QString> names;
    // Every index below Count must give its own parser object and its own timer name; comparing
    // both set sizes with Count catches any two timers that share either one.
    for (int i = 0; i < TimerParsers::Count; ++i) {
        distinct.insert(&parsers.at(i));
        names.insert(TimerParsers::timerName(TimerParser(i)));
    }
    EXPECT_EQ(distinct.size(), size_t(TimerParsers::Count));
    EXPECT_EQ(names.size(), size_t(TimerParsers::Count));
    // the parser kept for the timer of that component name
    const auto named = [&parsers](const char* name) -> TLineParser* {
        for (int i = 0; i < TimerParsers::Count; ++i)
            if (TimerParsers::timerName(TimerParser(i)) == QLatin1String(name)) return &parsers.at(i);
        return nullptr;
    };

    struct KindCase {
        ValueKind kind;
        const char* program;
        const char* device; // nullptr: no parser
    };
    // Each of the ten kinds maps to a program timer; the string and boolean kinds have no device
    // timer, so device() must return nullptr for them.
    const KindCase cases[] = {
        {ValueKind::AsciiString, "TimeStringVar", nullptr},
        {ValueKind::Boolean, "TimeCoilVar", nullptr},
        {ValueKind::Int16, "Time16Var", "Time16MB"},
        {ValueKind::UInt16, "Time16UVar", "Time16UMB"},
        {ValueKind::Int32, "Time32Var", "Time32MB"},
        {ValueKind::UInt32, "Time32UVar", "Time32UMB"},
        {ValueKind::Float32Signed, "TimeF32Var", "TimeF32MB"},
        {ValueKind::Float, "TimeFloVar", "TimeFloMB"},
        {ValueKind::Double, "TimeDblVar", "TimeDblMB"},
        {ValueKind::Modulo10000, "TimerM1Var", "TimerM1MB"},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.program);
        // program() gives a reference and device() a pointer, so both are compared as addresses of
        // the single parser that the named timer owns.
        EXPECT_EQ(&parsers.program(c.kind), named(c.program));
        EXPECT_EQ(parsers.device(c.kind), c.device ? named(c.device) : nullptr);
    }
}

} // namespace
