// The formula language: normalisation, splitting, variables and operators.
#include "FormulaFixture.h"

#include "engine/FormulaOperand.h"
#include "engine/FormulaValue.h"
#include "platform/ExceptionGuard.h"
#include "text/NumberText.h"

#include <cmath>
#include <random>
#include <vector>

namespace qr::test {
namespace {

class Formula : public FormulaTest {
protected:
    Formula()
    {
        vars = {{"A", "6"},        {"B", "2"},           {"TEMP", "25"},     {"EMPTY", ""},
                {"BT", "TRUE"},    {"BF", "FALSE"},      {"N1", "1"},        {"N0", "0"},
                {"ON", "ON"},      {"LOWTRUE", "true"},  {"SENSOR", "0"},    {"SUM", "2 + 3"},
                {"SEMI", "1;2"},   {"ONE_E", "1E"},      {"DOT", "."},       {"PADDED", " 5 "},
                {"MINUS", "-"},    {"HUGE", "1E5000"},   {"BEYOND", "1E400"}, {"TINY", "1E-5000"},
                {"P1", "1a"},      {"P2", "1ab"},        {"IMIN", "-2147483648"}, {"IM1", "-1"},
                {"CALL", "abs(-4)"}, {"UCALL", "ABS(-4)"}, {"INFV", "INF"}};
    }
};

TEST_F(Formula, EmptyFormulasGiveTheEmptyText)
{
    expectValues({{"", ""}, {"   ", ""}, {"()", ""}, {"EMPTY", ""}, {"((()))", ""}});
}

TEST_F(Formula, PrecedenceAndAssociativity)
{
    expectValues({
        {"2 + 3 * 4", "14"},
        {"(2 + 3) * 4", "20"},
        {"10 - 4 - 3", "3"},
        {"-5", "-5"},
        {"(-5)", "-5"},
        {"2*(-3)", "-6"},
        {"+5", "5"},
        {"8/4*2", "4"},
        {"12/2/3", "2"},
        {"(7)%(2)", "1"},
        {"(7)^(2)", "3"},
        // comparisons bind tighter than "+" and "-"
        {"A>(B+1)", "TRUE"},
        {"(A>5) AND (B<3)", "TRUE"},
        // an operator first at levels 2 and 3 has an empty left operand
        {"=5", "FALSE"},
    });
    expectErrors({
        {"A>B+1", 'E', "EIncompatibleTypesError", "Incompatible types"},       // (A>B)+1
        {"A>5 AND B<3", 'E', "EIncompatibleTypesError", "Incompatible types"}, // ((A>5) AND B)<3
        {"1+1=2", 'E', "EIncompatibleTypesError", "Incompatible types"},       // 1+(1=2)
    });
}

TEST_F(Formula, BracketsAroundOperandsStay)
{
    // Only a pair enclosing the whole text is removed.
    expectValues({{"((1)+(2))", "3"}, {"((A*2)+(B*3))", "18"}, {"(((A)))", "6"}, {"((2+3))*2", "10"}});
}

// The pairs around the whole text are matched in one pass; stripping one pair
// at a time, as the reference below does, must agree on every shape,
// including quoted and unbalanced brackets.
TEST(FormulaText, EnclosingPairsAgreeWithStrippingOnePairAtATime)
{
    const auto enclosedOnce = [](QStringView s) {
        const qsizetype n = s.size();
        if (n < 2 || s[0] != u'(' || s[n - 1] != u')') return false;
        bool inQuote = false;
        int depth = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const QChar c = s[i];
            if (c == u'"') inQuote = !inQuote;
            else if (inQuote) continue;
            else if (c == u'(') ++depth;
            else if (c == u')' && --depth == 0) return i == n - 1;
        }
        return false;
    };
    const char* shapes[] = {"",        "()",        "(())",       "((1)+(2))", "(((A)))",    "((2+3))*2",
                            "(1)",     "(1)(2)",    "((1)(2))",   "(((1)+2))", "(\")\")",   "((\")\"))",
                            "(\"(\")", "((\"x)",    ")(",         "(()",       "())",        "(()))",
                            "((()",    "(a)b)",     "((a)b)",     "(((x))))",  "(((x)))y)", "(\"\"\")\")"};
    for (const char* shape : shapes) {
        const QString s = QString::fromLatin1(shape);
        qsizetype expected = 0;
        QStringView rest(s);
        while (enclosedOnce(rest)) {
            rest = rest.sliced(1, rest.size() - 2);
            ++expected;
        }
        EXPECT_EQ(formula::enclosingPairs(s), expected) << shape;
    }
}

TEST_F(Formula, NormalisedText)
{
    struct {
        const char* formula;
        const char* normalised;
    } cases[] = {
        {"a and b", "A@B"},
        {"A AND NOT B", "A@TRUE?B"},
        {"NOT (A>1)", "TRUE?(A>1)"},
        {"NOT(A>1)", "NOT(A>1)"},
        {"(NOT A)", "(NOTA)"},
        {"A AND(B)", "AAND(B)"},
        {"(A)AND(B)", "(A)@(B)"},
        {"x xor y or z", "X?Y#Z"},
        {"SENSOR>1 OR X>5", "SENSOR>1ORX>5"},
        {"ORDER > 1", "ORDER>1"},
        {"\"A AND B\"", "\"A @ B\""},
        {"A <> B", "A!B"},
        {"\"a<>b\" <> \"c d\"", "\"a<>b\"!\"c d\""},
        {"AND", "@"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        try {
            parser.Parse(QString::fromUtf8(c.formula));
        } catch (const EInvalidExpressionError&) {
            // the tree may fail; the normalised text is kept all the same
        }
        EXPECT_EQ(parser.NormalizedText(), QString::fromUtf8(c.normalised));
    }
}

TEST_F(Formula, OperatorWords)
{
    expectValues({
        {"BF AND NOT BT", "TRUE"}, // (BF AND TRUE) XOR BT
        {"BF AND ( NOT BT)", "FALSE"},
        {"NOT (A>1)", "FALSE"},
        {"NOT(A>1)", "0"}, // a call of the unregistered function NOT
        {"TRUE XOR FALSE", "TRUE"},
        {"TRUE xor TRUE", "FALSE"},
        {"NOT TRUE", "FALSE"},
        {"BT OR BF", "TRUE"},
        {"(1>0) AND (2>1)", "TRUE"},
        {"(1>0)AND(2>1)", "TRUE"},
        {"(N1=1) AND (N0=1)", "FALSE"},
        {"1 <> 2", "TRUE"},
        {"\"a\" <> \"a\"", "FALSE"},
    });
    expectErrors({
        {"N1 AND N0", 'E', "EIncompatibleTypesError", "Incompatible types"},
        {"BF AND (NOT BT)", 'E', "EIncompatibleTypesError", "Incompatible types"}, // "(NOT" is no whole word
        {"NOT LOWTRUE", 'E', "EIncompatibleTypesError", "Incompatible types"},
        {"NOT 1", 'E', "EIncompatibleTypesError", "Incompatible types"},
    });
}

TEST_F(Formula, VariablesAreReplacedByTheirValueTexts)
{
    expectValues({
        {"temp*2", "50"},
        {"TEMP", "25"},
        {"SUM", "2 + 3"},    // a value is not read as an expression
        {"ON", "0"},         // a value that begins with a letter is looked up as a function
        {"BT", "TRUE"},
        {"LOWTRUE", "0"},
        {"UNKNOWN", "0"},
        {"FOO(1)", "0"},
        {"UCALL", "4"},      // a value that looks like a call is one
        {"CALL", "0"},       // ... but function names are exact upper case
        {"INFV", "INF"},
        {"\"Mixed Case\"", "\"Mixed Case\""},
    });
    expectErrors({{"EMPTY*10", 'E', "EIncompatibleTypesError", "Incompatible types"}});
}

TEST_F(Formula, BindingIsAskedAboutEveryLeafText)
{
    run("temp*2");
    EXPECT_EQ(asked, QStringList({"TEMP", "2"}));

    asked.clear();
    run("strlen(\"abc\") + 1");
    EXPECT_EQ(asked, QStringList({"STRLEN(\"abc\")", "\"abc\"", "1"}));

    vars.insert("2", "7"); // a variable named 2 replaces the literal
    EXPECT_EQ(run("temp*2").value, "175");

    // an unbound parser keeps every leaf as written
    TLineParser unbound;
    unbound.Parse(u"TEMP*2");
    EXPECT_EQ(unbound.Evaluate(), "0");
    unbound.Parse(u"3*2");
    EXPECT_EQ(unbound.Evaluate(), "6");
}

TEST_F(Formula, ValuesAndComparisons)
{
    expectValues({
        {"5.50", "5.50"},
        {"5.50+0", "5.5"},
        {"1=1.0", "FALSE"},
        {"1<1.0", "FALSE"},
        {"10>9", "TRUE"},
        {"9<10", "TRUE"},            // numeric, not byte order
        {"\"10\"<\"9\"", "TRUE"},    // byte order
        {"\"a\"<\"b\"", "TRUE"},
        {"\"a\"=\"a\"", "TRUE"},
        {"P1<P2", "TRUE"},           // a proper prefix sorts first
        {"P2>P1", "TRUE"},
        {"1E+5", "6"},               // split at "+" into 1E and 5
        {"ONE_E+1", "2"},
        {"DOT+1", "1"},
        {"PADDED+1", "6"},
        {"TINY+1", "1"},
        {"HUGE", "1E5000"},
    });
    expectErrors({
        {"MINUS+1", 'E', "EIncompatibleTypesError", nullptr},
        {"HUGE+1", 'E', "EIncompatibleTypesError", nullptr},
        {"\"1\"+1", 'E', "EIncompatibleTypesError", nullptr},
    });
}

TEST_F(Formula, Arithmetic)
{
    expectValues({
        {"10/4", "2.5"},
        {"10/5", "2"},
        {"1/3", "0.333333333333333"},
        {"(1/3)*3", "0.999999999999999"}, // every result is a 15-digit text
        {"0.1+0.2", "0.3"},
        {"2-3", "-1"},
        {"0*5", "0"},
        {"7%3", "1"},
        {"-7%3", "-1"},
        {"(0-7)%3", "-1"},
        {"7%(0-3)", "1"},
        {"7^2", "3"},
        {"2^3", "0"},
        {"(0-7)^2", "-3"},
        {"IMIN%IM1", "0"},
    });
    expectErrors({
        {"5/0", 'E', "EZeroDivide", nullptr},
        {"0/0", 'E', "EInvalidOp", nullptr},
        {"5%0", 'E', "EDivByZero", nullptr},
        {"5^0", 'E', "EDivByZero", nullptr},
        {"5.5%2", 'E', "EConvertError", nullptr},
        {"5^2.0", 'E', "EConvertError", nullptr},
        {"2147483648%2", 'E', "EConvertError", nullptr},
        {"IMIN^IM1", 'E', "EIntOverflow", nullptr},
        // only beyond the extended range
        {"1E4000*1E4000", 'E', "EOverflow", nullptr},
    });
}

TEST_F(Formula, NumberTexts)
{
    expectValues({
        {"1E15*1", "1E15"},
        {"999999999999999+0", "999999999999999"},
        {"1.5E20*1", "1.5E20"},
        {"0.0001*1", "0.0001"},
        {"0.00001*1", "1E-5"},
        {"0-0.00001", "-1E-5"},
        {"1.23456789012345678*1", "1.23456789012346"},
        // computed and written in extended precision
        {"1E300*1E300", "1E600"},
        {"BEYOND*1", "1E400"},
        {"1/1E400", "1E-400"},
        {"1/1E200/1E200", "1E-400"},
        {"(1E300*1E300)/1E300", "1E300"},
    });
}

TEST_F(Formula, InfRules)
{
    expectValues({
        {"INF+5", "INF"},
        {"\"x\"+INF", "INF"},
        {"INF*0", "INF"},
        {"INF-INF", "0"},
        {"INF-5", "INF"},
        {"INF/INF", "1"},
        {"INF/5", "INF"},
        {"5/INF", "0"},
        {"INF%INF", "1"},
        {"5^INF", "0"},
        {"inf", "INF"},
    });
    expectErrors({
        {"5-INF", 'E', "EIncompatibleTypesError", "Incompatible types"},
        {"-INF", 'E', "EIncompatibleTypesError", "Incompatible types"},
        {"\"x\"/5", 'E', "EIncompatibleTypesError", "Incompatible types"},
        {"INF AND TRUE", 'E', "EIncompatibleTypesError", "Incompatible types"},
    });
}

TEST_F(Formula, ParseErrors)
{
    expectErrors({
        {"2*-3", 'P', "EInvalidExpressionError", "Invalid expression for 2*"},
        {"A<=B", 'P', "EInvalidExpressionError", "Invalid expression for A<"},
        {"A AND", 'P', "EInvalidExpressionError", "Invalid expression for A@"},
        {"A < > B", 'P', "EInvalidExpressionError", "Invalid expression for A<"},
        {"-", 'P', "EInvalidExpressionError", "Invalid expression for 0-"},
        {"(1+2)*", 'P', "EInvalidExpressionError", "Invalid expression for (1+2)*"},
        {"NOT", 'P', "EInvalidExpressionError", "Invalid expression for TRUE?"},
        {"1,5", 'P', "EIllegalCharacterError", "Illegal character ,"},
        {"A ! B", 'P', "EIllegalCharacterError", "Illegal character !"},
        {"A # B @ C", 'P', "EIllegalCharacterError", "Illegal character #"},
        {"x:=1", 'P', "EIllegalCharacterError", "Illegal character :"},
        {"TEMP \xC2\xB0" "C", 'P', "EIllegalCharacterError", "Illegal character \xC2\xB0"},
        {"1 \xF0\x9F\x98\x80", 'P', "EIllegalCharacterError", "Illegal character \xF0\x9F\x98\x80"},
        {"(1+2", 'P', "EBracketError", "Wrong number of brackets"},
        {"\"(\" + (1", 'P', "EBracketError", "Wrong number of brackets"},
    });
    // quotes shelter any character; only the final bracket balance counts
    expectValues({{"\"1,5 \xC2\xB0\"", "\"1,5 \xC2\xB0\""}, {"\")\"", "\")\""}, {")1+2(", ")1+2("}});
}

TEST_F(Formula, FailedParseKeepsOrReplacesTheTreeAsDocumented)
{
    parser.Parse(u"1+2");
    EXPECT_THROW(parser.Parse(u"1,5"), EIllegalCharacterError);
    EXPECT_THROW(parser.Parse(u"(1"), EBracketError);
    EXPECT_EQ(parser.NormalizedText(), "1+2");
    EXPECT_EQ(parser.Evaluate(), "3");

    EXPECT_THROW(parser.Parse(u"(1+2)*(3-)"), EInvalidExpressionError);
    EXPECT_EQ(parser.NormalizedText(), "(1+2)*(3-)");
    // the partly built tree stays and can be walked without harm
    try {
        parser.Evaluate();
    } catch (const AppException&) {
    }
}

TEST_F(Formula, SelfReferringValuesEndInAnErrorNotACrash)
{
    vars.insert("LOOP", "ABS(LOOP)");
    vars.insert("TWICE", "STRCAT(TWICE;TWICE)");
    EXPECT_EQ(run("LOOP").value, "EInvalidExpressionError");
    EXPECT_EQ(run("TWICE").value, "EInvalidExpressionError");
    EXPECT_EQ(run("1+1").value, "2"); // the parser stays usable
}

TEST_F(Formula, TheExceptionPolicySeesTheClassName)
{
    try {
        parser.Parse(u"(1");
        FAIL() << "no error";
    } catch (...) {
        const CaughtError e = describe(std::current_exception());
        EXPECT_EQ(e.className, "EBracketError");
        EXPECT_EQ(e.message, "Wrong number of brackets");
    }
    try {
        parser.Parse(u"abs(1;2)");
        parser.Evaluate();
        FAIL() << "no error";
    } catch (const ELineParserError& e) { // the family's base catches every member
        EXPECT_EQ(e.className(), "ENumParameterError");
    }
}

TEST_F(Formula, ReparsingSeesCurrentValues)
{
    for (int i = 0; i < 3; ++i) {
        vars["A"] = QString::number(i);
        parser.Parse(u"A*10");
        EXPECT_EQ(parser.Evaluate(), QString::number(i * 10));
        EXPECT_EQ(parser.Evaluate(), QString::number(i * 10)); // evaluation changes nothing
    }
    EXPECT_EQ(TLineParser().Evaluate(), ""); // nothing parsed yet
}

} // namespace
} // namespace qr::test

namespace qr::test {
namespace {

// An arithmetic result is passed on as the number its text reads as: a chain
// of operations gives what the same operations give one at a time, each on
// the text the one before wrote.
TEST_F(Formula, ChainedResultsAreTheNumbersOfTheirTexts)
{
    const char* numbers[] = {"3", "-7", "0.1", "2.5", "1E20", "1.5E-7", "123456789.123", "0.000123", "1E300",
                             "1E-300", "999999999999999", "7", "0.3", "1E4000", "4025.510430765195", "\"x\"", "INF"};
    const QChar ops[] = {u'+', u'-', u'*', u'/', u'<', u'>', u'=', u'%'};
    std::mt19937 random(42);
    auto pick = [&](auto& list) { return list[random() % std::size(list)]; };
    for (int i = 0; i < 3000; ++i) {
        const QString a = QString::fromLatin1(pick(numbers)), b = QString::fromLatin1(pick(numbers)),
                      c = QString::fromLatin1(pick(numbers)), d = QString::fromLatin1(pick(numbers));
        const QChar op1 = pick(ops), op2 = pick(ops), op3 = pick(ops);
        vars = {{"A", a}, {"B", b}, {"C", c}, {"D", d}};
        const Outcome whole = run(QStringLiteral("((A%1B)%2C)%3D").arg(op1).arg(op2).arg(op3));

        Outcome step = run(QStringLiteral("A%1B").arg(op1));
        if (step.stage == 0) {
            vars["T"] = step.value;
            step = run(QStringLiteral("T%1C").arg(op2));
        }
        if (step.stage == 0) {
            vars["T"] = step.value;
            step = run(QStringLiteral("T%1D").arg(op3));
        }
        SCOPED_TRACE(QStringLiteral("((%1%2%3)%4%5)%6%7").arg(a, op1, b, op2, c, op3, d).toStdString());
        ASSERT_EQ(whole.stage, step.stage);
        ASSERT_EQ(whole.value, step.value);
        ASSERT_EQ(whole.message, step.message);
    }
}

// An arithmetic result carries the number its 15-digit text reads as, found
// without writing the text: for values of every magnitude, whole, halfway at
// the 16th digit and the results of decimal operations, the carried number
// and the text are those of writing the value and reading the text.
// Plain decimal texts (the values devices and results usually have) read
// as the full conversion reads them, sign of zero included.
TEST(NumberReading, PlainDecimalsReadAsTheFullConversion)
{
    std::vector<QString> texts = {QStringLiteral("23.5"), QStringLiteral("-23.5"), QStringLiteral("0.0625"),
                                  QStringLiteral("5."), QStringLiteral(".5"), QStringLiteral("-.5"),
                                  QStringLiteral("007.50"), QStringLiteral("-0.0"), QStringLiteral("0.1"),
                                  QStringLiteral("0.10000000000000001"), QStringLiteral("99999999999999999"),
                                  QStringLiteral("999999999999999999"), QStringLiteral("1.7976931348623157"),
                                  QStringLiteral("."), QStringLiteral("-.")};
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        QString t = QString::number(random() % 100000000000000000ULL);
        t.insert(qsizetype(random() % quint64(t.size() + 1)), u'.');
        if (random() % 2) t.prepend(u'-');
        texts.push_back(t);
    }
    for (const QString& t : texts) {
        long double expected = 0, read = 0;
        ASSERT_TRUE(TryStrToFloat(QStringView(t), expected)) << t.toStdString();
        ASSERT_TRUE(formula::readNumber(t, read)) << t.toStdString();
        ASSERT_EQ(read, expected) << t.toStdString();
        ASSERT_EQ(std::signbit(read), std::signbit(expected)) << t.toStdString();
    }
    for (const char* t : {"-", "1.2.3", "1.5x", "-5-"}) {
        long double read = 0;
        EXPECT_FALSE(formula::readNumber(QString::fromLatin1(t), read)) << t;
    }
}

TEST(ArithmeticResult, CarriesTheReadingOfItsText)
{
    std::mt19937_64 random(99);
    std::vector<long double> values = {0.1L + 0.2L, 1.0L / 3, 2.0L / 3, 1e-20L, 9.999999999999995e22L, 123456789012345.5L,
                                       0.5L, 1e27L / 7, 1e-27L / 7, 1e40L / 3, 4025.510430765195L, 1.0000000000000005L};
    for (int i = 0; i < 20000; ++i) {
        const long double mantissa = static_cast<long double>(random() % 10000000000000000ULL);
        const int exponent = int(random() % 80) - 40;
        long double v = exponent >= 0 ? mantissa * powl(10.0L, exponent) : mantissa / powl(10.0L, -exponent);
        if (random() % 2) v = -v;
        values.push_back(v);
        values.push_back(v / 7);
        values.push_back(v * 0.1L);
    }
    // Fractions over a power of two (28.5, 0.0625) have few digits and are
    // carried and written without any rounding step; around them the
    // lengths where the digits reach 15 and 16, and whole numbers up to the
    // largest written as they are.
    for (int j = 1; j <= 30; ++j)
        for (const std::uint64_t m : {1ULL, 3ULL, 57ULL, 999ULL, 123456789ULL, 9007199254740991ULL, 18446744073709551615ULL}) {
            const long double v = std::ldexp(static_cast<long double>(m), -j);
            values.push_back(v);
            values.push_back(-v);
            values.push_back(v + 1e14L);
        }
    for (const long double w : {1.0L, 7.0L, 4294967296.0L, 999999999999999.0L, 1e15L, 999999999999999.5L, 1e15L + 2})
        values.insert(values.end(), {w, -w});
    for (const long double v : values) {
        if (v == 0) continue;
        const QString written = FloatToStr(v);
        if (static_cast<long double>(static_cast<double>(v)) == v) ASSERT_EQ(written, FloatToStr(static_cast<double>(v)));
        long double expected = 0;
        ASSERT_TRUE(formula::readNumber(written, expected)) << written.toStdString();
        const formula::Operand carried = formula::computedNumber(v);
        long double reading = 0;
        ASSERT_TRUE(carried.readNumber(reading)) << written.toStdString();
        ASSERT_EQ(reading, expected) << written.toStdString();
        ASSERT_EQ(carried.text(), written);
    }
}

} // namespace
} // namespace qr::test
