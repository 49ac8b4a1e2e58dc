// Number display masks.
#include "text/NumberFormat.h"

#include "HelperTestSupport.h"

#include <limits>

using namespace qr;

namespace {

struct MaskCase {
    const char* mask;
    double value;
    const char* text;
};

void expectAll(std::initializer_list<MaskCase> cases)
{
    for (const MaskCase& c : cases)
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.mask), c.value), QString::fromUtf8(c.text))
            << "mask " << c.mask << " value " << c.value;
}

TEST(FormatFloat, DigitPlaceholders)
{
    expectAll({
        // the register kinds' mask writes at least two digits
        {"0#", 0, "00"}, {"0#", 5, "05"}, {"0#", -5, "-05"}, {"0#", 123, "123"},
        {"000", 7, "007"},
        {"0", 1e20, "100000000000000000000"},
        {"0.00", 0, "0.00"}, {"0.00", 3, "3.00"}, {"0.00", -3.14159, "-3.14"},
        {"0.##", 1.5, "1.5"}, {"0.##", 1.234, "1.23"}, {"0.##", 2, "2"},
        {"#.##", 0.5, ".5"}, {"#.##", 5, "5"},
        {"#", 0, ""}, {"#.##", 0, ""},
        {"#0#.#0#", 1, "01.00"}, // every "#" between the first and last "0" is written
        {".00", 12.5, "12.50"},
        {"0-00", 12345, "123-45"}, // surplus integer digits go to the first position
        {"0.0", 0.04, "0.0"},
        {"0.000", 0.00012, "0.000"},
        {"0.00000", 0.00012, "0.00012"},
    });
}

TEST(FormatFloat, RoundsHalfAwayFromZeroOnTheDigitsShown)
{
    expectAll({
        {"0", 0.5, "1"}, {"0", 2.5, "3"}, {"0", -2.5, "-3"}, {"0", 1.49, "1"},
        {"0.00", 0.125, "0.13"}, {"0.00", -0.125, "-0.13"},
        // decimal texts that a double holds just below the half still round up,
        // as their 15-digit text shows them
        {"0.0", 0.15, "0.2"}, {"0.00", 1.005, "1.01"}, {"0.00", 2.675, "2.68"},
        {"0.00", 9.995, "10.00"}, {"#,##0", 999999.5, "1,000,000"},
    });
}

TEST(FormatFloat, ThousandsSeparators)
{
    expectAll({
        {"#,##0.00", 1234567.891, "1,234,567.89"}, {"#,##0", -1234, "-1,234"},
        {"#,##0", 999, "999"}, {"#,##0", 0, "0"}, {"0,000", 5, "0,005"},
        {"#,0", 1234567, "1,234,567"}, {"0.00,", 1234.5, "1,234.50"},
    });
}

TEST(FormatFloat, Sections)
{
    const char* three = "0.0;(0.0);\"zero\"";
    expectAll({
        {three, 5, "5.0"}, {three, -5, "(5.0)"}, {three, 0, "zero"},
        {three, 0.01, "zero"}, {three, -0.01, "zero"}, // rounds to zero in its section
        {"0;(0)", 0, "0"}, {"0;(0)", -3, "(3)"},
        {"0;;\"z\"", -3, "-3"}, // an empty negative section falls back to the first, with "-"
        {"0;(0);", 0, "0"},     // an empty zero section falls back to the first
        {"0.0", -0.01, "0.0"},  // a value that rounds to zero has no sign
        {"0.000;\"neg\"", -5, "neg"},
        {"\"a;b\"0", 1, "a;b1"}, // ";" inside quotes does not split
    });
}

TEST(FormatFloat, QuotedAndLiteralText)
{
    expectAll({
        {"\"$\"#,##0.00", 1234.5, "$1,234.50"}, {"0.0 'kWh'", 12.34, "12.3 kWh"},
        {"0.0 °C", 21.55, "21.6 °C"},           {"\"T=\"0", -4, "-T=4"},
        {"\"unterminated 0", 1, "unterminated 0"}, {"\"text\"", 5, "text"},
        {"0%", 12, "12%"},
    });
}

TEST(FormatFloat, ScientificNotation)
{
    expectAll({
        {"0.00E+00", 12345, "1.23E+04"}, {"0.00E+00", 0.00012345, "1.23E-04"},
        {"0.00E+00", -12345, "-1.23E+04"}, {"0.00E+00", 0, "0.00E+00"},
        {"0.00E-00", 12345, "1.23E04"},  {"0.00e-0", 0.00012345, "1.23e-4"},
        {"0.00E+0000", 1.5, "1.50E+0000"}, {"0.###E+0", 1500, "1.5E+3"},
        {"00.0E+0", 12345, "12.3E+3"},   {"0E+0", 1e300, "1E+300"},
        {"0.0E+0", 9.96, "1.0E+1"},       {"0E+0", 5e-324, "5E-324"},
        {"0Ex", 5, "5Ex"}, // "E" without a sign is text
    });
}

TEST(FormatFloat, EmptyMaskAndSpecialValuesUseTheGeneralFormat)
{
    expectAll({
        {"", 1.5, "1.5"}, {"", 1e20, "1E20"},
        {"0.00", std::numeric_limits<double>::quiet_NaN(), "NAN"},
        {"0.00", -std::numeric_limits<double>::infinity(), "-INF"},
    });
}

} // namespace
