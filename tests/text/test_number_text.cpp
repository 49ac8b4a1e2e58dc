// The general number format and the readings of number texts.
#include "text/NumberText.h"

#include "HelperTestSupport.h"

#include <QLocale>
#include <cmath>
#include <limits>

using namespace qr;

namespace {

struct FloatCase {
    double value;
    const char* text;
};

TEST(FloatToStr, GeneralFormatWithFifteenDigits)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Negative zero is written without a sign. Fifteen significant digits are kept, so
    // 123456789012345.5 rounds to ...346. Scientific notation starts at 1E15 and below 0.0001.
    // 5e-324 shows 15 digits of the exact subnormal value.
    const FloatCase cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {1.5, "1.5"},
        {-1.5, "-1.5"},
        {100, "100"},
        {double(0.1f), "0.100000001490116"}, // a single holding 0.1
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {-2.0 / 3, "-0.666666666666667"},
        {1234567.125, "1234567.125"},
        // fractions over a power of two, written from their own digits
        {0.5, "0.5"},
        {-0.0625, "-0.0625"},
        {2.71875, "2.71875"},
        {0.0001220703125, "0.0001220703125"},
        {0.00006103515625, "6.103515625E-5"},
        {-0.00006103515625, "-6.103515625E-5"},
        {12345678901234.5, "12345678901234.5"},
        {123456789012345.5, "123456789012346"},
        // more than 15 integer digits switch to scientific notation
        {999999999999999.0, "999999999999999"},
        {1e15, "1E15"},
        {999999999999999.9, "1E15"}, // rounding carries into the next power
        {123456789012345678.0, "1.23456789012346E17"},
        {1e20, "1E20"},
        {-1e20, "-1E20"},
        {1.7976931348623157e308, "1.79769313486232E308"},
        // below 0.0001 switch to scientific notation too
        {0.0001, "0.0001"},
        {0.00012345, "0.00012345"},
        {0.00001, "1E-5"},
        {0.000012345, "1.2345E-5"},
        {0.000001, "1E-6"},
        {1.5e-7, "1.5E-7"},
        {-1.5e-7, "-1.5E-7"},
        {1e-300, "1E-300"},
        {5e-324, "4.94065645841247E-324"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
        {inf, "INF"},
        {-inf, "-INF"},
    };
    for (const FloatCase& c : cases)
        EXPECT_EQ(FloatToStr(c.value), QString::fromLatin1(c.text)) << "value " << c.value;
}

// Rounded once from the exact binary value. The doubles of the first rows
// hold ...4999... in their 16th to 18th digits: a detour through 18 digits
// would make them ...500 and round the 15th digit up. The extended rows keep
// values beyond the double range.
TEST(FloatToStr, RoundsTheExactValueOnceOverTheExtendedRange)
{
    struct Case {
        long double value;
        const char* text;
    };
    // The rows without an L suffix are double literals, which a long double holds exactly, so the
    // long double and double paths format the same value.
    const Case cases[] = {
        {4025.510430765195, "4025.51043076519"},
        {704734.3158332475, "704734.315833247"},
        {247639.5505770405, "247639.55057704"},
        {-411435.8790284305, "-411435.87902843"},
        {2.120606462706745e-10, "2.12060646270674E-10"},
        {1.942978269649495e+20, "1.94297826964949E20"},
        // exact ties round away from zero
        {100000000000000.5, "100000000000001"},
        {-100000000000000.5, "-100000000000001"},
        {0.000123456789012345, "0.000123456789012345"},
        // the 16th digit a 5 that is no tie
        {2.0 / 3, "0.666666666666667"},
        // beyond the double range
        {1e600L, "1E600"},
        {1e-400L, "1E-400"},
        {-2.5e-4000L, "-2.5E-4000"},
        {std::numeric_limits<long double>::max(), "1.18973149535723E4932"},
        {std::numeric_limits<long double>::denorm_min(), "3.64519953188247E-4951"},
        {std::numeric_limits<long double>::infinity(), "INF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FloatToStr(c.value), QString::fromLatin1(c.text)) << "value " << double(c.value);
        // The double check is skipped where the value does not fit a double or is below 1e-300 in
        // size. For example, 1e600L, 1e-400L and denorm_min cannot be passed through a double and
        // keep their text.
        if (std::fabs(c.value) <= std::numeric_limits<double>::max() && std::fabs(c.value) >= 1e-300)
            EXPECT_EQ(FloatToStr(double(c.value)), QString::fromLatin1(c.text)) << "double " << double(c.value);
    }
}

TEST(FloatToStr, IgnoresTheDefaultLocale)
{
    // The German locale uses a comma as its decimal separator. Both the writer and the reader keep
    // ".", and the comma text is refused. The reset on the last line is reached even when a check
    // fails.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FloatToStr(1234.5), QStringLiteral("1234.5"));
    double v = 0;
    EXPECT_TRUE(TryStrToFloat(QStringLiteral("1234.5"), v));
    EXPECT_EQ(v, 1234.5);
    EXPECT_FALSE(TryStrToFloat(QStringLiteral("1234,5"), v));
    QLocale::setDefault(QLocale::c());
}

struct ReadCase {
    const char* text;
    double value;
};

TEST(TryStrToFloat, AcceptsThePlatformNumberSyntax)
{
    // A lone "." reads as 0, and an exponent with no digits ("1E", "1E+") is ignored. Underflow
    // such as "1e-400" succeeds with 0, and 30 digits round to the nearest double.
    const ReadCase cases[] = {
        {"1.5", 1.5},      {"  1.5  ", 1.5}, {"-2", -2},        {"+3", 3},      {"007", 7},
        {".", 0},          {"5.", 5},        {".5", 0.5},       {"-.5", -0.5},  {"1e3", 1000},
        {"1E+2", 100},     {"2.5e-3", 0.0025}, {"1E", 1},       {"1E+", 1},     {"1e-400", 0},
        {"123456789012345678901234567890", 1.2345678901234568e29},
    };
    for (const ReadCase& c : cases) {
        // Starting at -99 shows any row that reports success but does not store a value.
        double v = -99;
        EXPECT_TRUE(TryStrToFloat(QString::fromLatin1(c.text), v)) << c.text;
        // EXPECT_DOUBLE_EQ allows a few ulps for parsed decimals such as 0.0025.
        EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
}

TEST(TryStrToFloat, RefusesOtherTextsAndKeepsTheValue)
{
    // Overflow ("1e400") is refused, although underflow is accepted. Spaces are trimmed, but a tab
    // or a newline is not. NAN and INF are refused here even though FloatToStr writes them.
    const char* const cases[] = {"",    " ",    "-",     "+",   "E5",   "1,5",  "1,000", "1.2.3", "abc", "1 2",
                                 "0x10", "$10", "\t1",   "1\n", "--1",  "1e3e4", "1.5x", "1e400", "-1e400", "NAN", "INF", "-INF"};
    for (const char* text : cases) {
        // The value must still be 42 after every refusal.
        double v = 42;
        EXPECT_FALSE(TryStrToFloat(QString::fromLatin1(text), v)) << text;
        EXPECT_EQ(v, 42) << text;
    }
}

TEST(TryStrToFloat, ExtendedRangeReachesBeyondDouble)
{
    // The long double version accepts 1e400, refuses 1e5000, and lets -1e-5000 underflow to zero.
    // Negative zero compares equal to 0.
    long double v = 0;
    ASSERT_TRUE(TryStrToFloat(QStringLiteral("1e400"), v));
    EXPECT_GT(v, 1e399L);
    EXPECT_FALSE(TryStrToFloat(QStringLiteral("1e5000"), v));
    ASSERT_TRUE(TryStrToFloat(QStringLiteral("-1e-5000"), v));
    EXPECT_EQ(v, 0);
}

TEST(StrToFloat, ThrowsConvertError)
{
    EXPECT_EQ(StrToFloat(u"2.25"), 2.25);
    EXPECT_EQ(test::thrownClass([] { StrToFloat(u"2,25"); }), QStringLiteral("EConvertError"));
}

TEST(TryStrToInt, DecimalAndHexadecimalTexts)
{
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    // The prefixes "$", "0x" and "x" read hexadecimal. "$FFFFFFFF" fills all 32 bits and reads as
    // -1, while "$100000000" needs 33 bits and decimal 2147483648 overflows, so both are refused.
    // A leading space is accepted and a trailing one is not.
    const Case cases[] = {
        {"42", true, 42},          {"  -7", true, -7},         {"+8", true, 8},
        {"$FF", true, 255},        {"0x10", true, 16},          {"x1f", true, 31},
        {"$FFFFFFFF", true, -1},   {"-2147483648", true, std::numeric_limits<int>::min()},
        {"2147483647", true, 2147483647}, {"2147483648", false, 0}, {"$100000000", false, 0},
        {"1.5", false, 0},         {"", false, 0},              {"-", false, 0},
        {"$", false, 0},           {"12 ", false, 0},           {"1e3", false, 0},
    };
    for (const Case& c : cases) {
        int v = 99;
        EXPECT_EQ(TryStrToInt(QString::fromLatin1(c.text), v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : 99) << c.text;
    }
    // The 64-bit readers have the same limits, and TryDecimalToInt64 does not accept the "$" hex
    // form.
    qint64 big = 0;
    EXPECT_TRUE(TryStrToInt64(u"9223372036854775807", big));
    EXPECT_EQ(big, std::numeric_limits<qint64>::max());
    EXPECT_FALSE(TryStrToInt64(u"9223372036854775808", big));
    EXPECT_FALSE(TryDecimalToInt64(u"$10", big));
    EXPECT_EQ(test::thrownClass([] { StrToInt(u"seven"); }), QStringLiteral("EConvertError"));
}

} // namespace
