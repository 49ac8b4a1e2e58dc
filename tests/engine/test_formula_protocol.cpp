// Parse, evaluate and fall back as the value timers do: formula faults are
// raised, evaluation errors give the caller's default, and a value that
// breaks the parse is told apart from a broken formula.
#include "engine/CLineParser.h"
#include "engine/FormulaProtocol.h"
#include "registry/VariableRegistry.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace qr;

namespace {

class FormulaProtocolTest : public ::testing::Test {
protected:
    FormulaProtocolTest()
    {
        add("Temp", "25");
        add("Blank", "");
        add("Flag", "true");           // lower case: read as an unknown name, "0"
        add("Payload", "ABS(1+)");     // a value that reads as a broken call
        add("Loop", "ABS(LOOP)");      // a value that calls itself
        add("Words", "strcat(\"a\";\"b\")"); // lower case: no function, "0"
    }
    void add(const char* name, const char* value)
    {
        registry.appendBoth(QString::fromLatin1(name), QString::fromLatin1(value), QString());
    }

    struct Raised {
        QString className;
        bool fromValue = false;
    };
    // What evaluateFormula raised, or nothing.
    std::optional<Raised> raisedBy(const QString& formula)
    {
        try {
            evaluateFormula(parser, registry.CurrentValues, formula, QStringLiteral("0"));
        } catch (const SubstitutedValueError& e) {
            return Raised{e.className(), true};
        } catch (const AppException& e) {
            return Raised{e.className(), false};
        }
        return std::nullopt;
    }

    VariableRegistry registry;
    ValueList dataNew;
    TLineParser parser;
};

TEST_F(FormulaProtocolTest, EvaluationErrorsGiveTheCallersDefault)
{
    struct Case {
        const char* formula;
        const char* fallback;
        const char* result;
    };
    const Case cases[] = {
        {"temp*2", "0", "50"},
        {"blank+1", "0", "1"},             // an empty registry value reads "0"
        {"missing+1", "0", "1"},           // an unknown name is "0"
        {"temp>20", "FALSE", "TRUE"},
        {"temp/0", "0", "0"},              // division by zero
        {"NOT flag", "FALSE", "FALSE"},    // incompatible types
        {"\"abc\"*2", "", ""},             // text kind: the empty text
        {"words+1", "0", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        EXPECT_EQ(evaluateFormula(parser, registry.CurrentValues, QString::fromLatin1(c.formula),
                                  QString::fromLatin1(c.fallback)),
                  QString::fromLatin1(c.result));
    }
}

TEST_F(FormulaProtocolTest, ParseErrorsAreRaisedAndValueFaultsToldApart)
{
    struct Case {
        const char* formula;
        const char* className;
        bool fromValue;
    };
    const Case cases[] = {
        {"temp#1", "EIllegalCharacterError", false},
        {"(temp*2", "EBracketError", false},
        {"temp*", "EInvalidExpressionError", false},
        {"ABS(1+)*temp", "EInvalidExpressionError", false}, // the formula's own call
        {"payload*2", "EInvalidExpressionError", true},
        {"ABS(payload)", "EInvalidExpressionError", true},
        {"loop+1", "EInvalidExpressionError", true},
        {"payload*", "EInvalidExpressionError", false},     // broken either way
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        const auto raised = raisedBy(QString::fromLatin1(c.formula));
        ASSERT_TRUE(raised.has_value());
        EXPECT_EQ(raised->className, QString::fromLatin1(c.className));
        EXPECT_EQ(raised->fromValue, c.fromValue);
    }
    // the parser is still usable afterwards
    EXPECT_EQ(evaluateFormula(parser, registry.CurrentValues, u"temp+1", QStringLiteral("0")), QStringLiteral("26"));
}

TEST_F(FormulaProtocolTest, ScalingSeesOnlyTheScratchList)
{
    struct Step {
        const char* name;
        const char* raw;
        const char* formula;
        const char* result;
    };
    const Step steps[] = {
        {"Raw", "12", "RAW*10", "120"},
        {"Pressure", "250", "Pressure*0.1", "25"},
        {"Raw", "12", "Raw+Other", "12"},    // Other not scaled yet: 0
        {"Other", "5", "Other", "5"},
        {"Raw", "12", "Raw+Other", "17"},    // now Other's last raw value
        {"Raw", "12", "Raw+Temp", "12"},     // registry names are not visible
        {"Raw", "", "Raw", ""},              // an empty raw value stays empty
        {"Raw", "", "Raw*10", "0"},          // ... and fails to evaluate
        {"Raw", "abc", "Raw*10", "0"},
        {"Raw", "1", "Raw/0", "0"},
        {"Raw", "1", "Raw*#", "0"},          // a formula that does not parse
        {"Raw", "1", "(Raw", "0"},
        {"Raw", "1", "Raw*", "0"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.formula) + " with " + s.raw);
        EXPECT_EQ(evaluateScaling(parser, dataNew, QString::fromLatin1(s.name), QString::fromLatin1(s.raw),
                                  QString::fromLatin1(s.formula)),
                  QString::fromLatin1(s.result));
        EXPECT_EQ(dataNew.valueAt(dataNew.indexOfName(QString::fromLatin1(s.name))), QString::fromLatin1(s.raw));
    }
    EXPECT_EQ(dataNew.count(), 3); // Raw, Pressure, Other: one entry per variable
}

TEST_F(FormulaProtocolTest, ScalingParseErrorsByCaller)
{
    struct Case {
        const char* raw;
        const char* formula;
        ScalingParseErrors mode;
        const char* className; // nullptr: a value
        bool fromValue;
    };
    const Case cases[] = {
        {"1", "Raw*#", ScalingParseErrors::Raise, "EIllegalCharacterError", false},
        {"1", "Raw*", ScalingParseErrors::Raise, "EInvalidExpressionError", false},
        {"1", "Raw*#", ScalingParseErrors::GiveZero, nullptr, false},
        {"ABS(1+)", "Raw*2", ScalingParseErrors::Raise, "EInvalidExpressionError", true},
        {"ABS(1+)", "Raw*2", ScalingParseErrors::GiveZero, "EInvalidExpressionError", true},
        {"ABS(2)", "Raw*2", ScalingParseErrors::GiveZero, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.formula) + " with " + c.raw);
        std::optional<std::pair<QString, bool>> raised;
        try {
            evaluateScaling(parser, dataNew, QStringLiteral("Raw"), QString::fromLatin1(c.raw),
                            QString::fromLatin1(c.formula), c.mode);
        } catch (const SubstitutedValueError& e) {
            raised = {e.className(), true};
        } catch (const AppException& e) {
            raised = {e.className(), false};
        }
        if (!c.className) {
            EXPECT_FALSE(raised.has_value());
            continue;
        }
        ASSERT_TRUE(raised.has_value());
        EXPECT_EQ(raised->first, QString::fromLatin1(c.className));
        EXPECT_EQ(raised->second, c.fromValue);
        // the raw value was placed before the parse
        EXPECT_EQ(dataNew.valueAt(dataNew.indexOfName(QStringLiteral("RAW"))), QString::fromLatin1(c.raw));
    }
}

// One parser serves a value formula and then a scaling formula in the same
// tick, and the value formula again on the next.
TEST_F(FormulaProtocolTest, OneParserAlternatesBetweenBindings)
{
    EXPECT_EQ(evaluateFormula(parser, registry.CurrentValues, u"temp*2", QStringLiteral("0")), QStringLiteral("50"));
    EXPECT_EQ(evaluateScaling(parser, dataNew, QStringLiteral("Temp"), QStringLiteral("3"), QStringLiteral("Temp*10")),
              QStringLiteral("30"));
    EXPECT_EQ(evaluateFormula(parser, registry.CurrentValues, u"temp*2", QStringLiteral("0")), QStringLiteral("50"));
    EXPECT_EQ(evaluateScaling(parser, dataNew, QStringLiteral("Raw"), QStringLiteral("1"), QStringLiteral("Raw+Temp")),
              QStringLiteral("4"));
}

// A received value is parsed whenever a formula reads it: a megabyte of
// nested brackets or calls must cost about one scan of it, never one scan per
// level. Brackets enclosing the whole argument are all removed and the value
// is right; deeper shapes end in the value error (the record keeps its old
// value), all well within a tick's budget instead of seconds.
TEST_F(FormulaProtocolTest, HugeNestedValuesParseInTimeLinearInTheirLength)
{
    const int n = 500000;
    struct Case {
        QString value;
        const char* result; // nullptr: raised as the value's fault
    };
    const Case cases[] = {
        {"ABS(" + QString(n, u'(') + "-1" + QString(n, u')') + ")", "1"},
        {"ABS(" + QString(n, u'(') + "\"(\"" + QString(n, u')') + ")", "\"(\""},
        {"ABS(" + QString("(1*").repeated(n / 2) + "1" + QString(n / 2, u')') + ")", nullptr},
        {"ABS(" + QString("1*").repeated(n) + "1)", nullptr},
        {QString("ABS(").repeated(n / 2) + "1" + QString(n / 2, u')'), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.left(12).toStdString());
        ASSERT_GE(c.value.size(), 1000000);
        VariableRegistry received;
        received.appendBoth(QStringLiteral("Big"), c.value, QString());
        QElapsedTimer timer;
        timer.start();
        if (c.result) {
            EXPECT_EQ(evaluateFormula(parser, received.CurrentValues, u"big", QStringLiteral("0")),
                      QString::fromLatin1(c.result));
        } else {
            EXPECT_THROW(evaluateFormula(parser, received.CurrentValues, u"big", QStringLiteral("0")),
                         SubstitutedValueError);
        }
        EXPECT_LT(timer.elapsed(), 1000);
    }
}

} // namespace
