// Reading date and time texts with a date separator and order.
#include "text/DateTimeParse.h"

#include "HelperTestSupport.h"

#include <cmath>

using namespace qr;

namespace {

// The same day count as kDay in the formatting tests.
constexpr double kMarch5th2024 = 45356;
// The fraction .75 is 18:00. The year of kNow, 2025, supplies the year for two-number dates and
// sets the century window for short years.
constexpr double kNow = 45809.75; // 2025-06-01 18:00
constexpr double kJune1st2025 = 45809;

// Only the time fraction, with no day part, so these values can be added to a date or compared
// with a time read alone.
double hms(int h, int m, int s, int ms = 0) { return (((h * 60.0 + m) * 60 + s) * 1000 + ms) / 86400000.0; }

// Each reading pairs a date separator and a field order with ":". A text must use the reading's
// own separator: "2024/03/05" fails under the dash reading.
const DateReading kYmdDash{u'-', DateOrder::YearMonthDay, u':'};
const DateReading kMdySlash{u'/', DateOrder::MonthDayYear, u':'};
const DateReading kDmySlash{u'/', DateOrder::DayMonthYear, u':'};

// An expected value of nullopt means the text must be refused.
struct Case {
    const char* text;
    const DateReading* reading;
    std::optional<double> expected;
};

void expectNear(const std::optional<double>& got, const std::optional<double>& want, const char* text)
{
    // ASSERT stops the row before *got is read when no value came back. The 1e-9 tolerance allows
    // for day fractions built from sums of doubles.
    ASSERT_EQ(got.has_value(), want.has_value()) << text;
    if (want) EXPECT_NEAR(*got, *want, 1e-9) << text;
}

TEST(TryStrToDate, ReadsThreeNumbersInTheReadingsOrder)
{
    // "80-01-01" gives 29221, which is 1980-01-01: 25569 (1970) plus ten years of 3652 days. A
    // second trailing separator, a time after the date, or a year with five digits is refused.
    const Case cases[] = {
        {"2024-03-05", &kYmdDash, kMarch5th2024},
        {" 2024 - 3 - 5 ", &kYmdDash, kMarch5th2024},
        {"2024-03-05-", &kYmdDash, kMarch5th2024}, // one trailing separator is allowed
        {"03/05/2024", &kMdySlash, kMarch5th2024},
        {"05/03/2024", &kDmySlash, kMarch5th2024},
        {"0001-01-01", &kYmdDash, -693593},
        // two numbers: month and day of the current year
        {"06-01", &kYmdDash, kJune1st2025},
        {"1/6", &kDmySlash, kJune1st2025},
        // one- or two-digit years fall into the century window around the current year
        {"24-03-05", &kYmdDash, kMarch5th2024},
        {"80-01-01", &kYmdDash, 29221},
        {"2024-02-30", &kYmdDash, std::nullopt},
        {"2024-13-01", &kYmdDash, std::nullopt},
        {"2024/03/05", &kYmdDash, std::nullopt},
        {"2024-03-05 10:00", &kYmdDash, std::nullopt},
        {"20240305", &kYmdDash, std::nullopt},
        {"12345-01-01", &kYmdDash, std::nullopt},
        {"", &kYmdDash, std::nullopt},
        {"2024--05", &kYmdDash, std::nullopt},
    };
    for (const Case& c : cases) expectNear(TryStrToDate(QString::fromLatin1(c.text), *c.reading, kNow), c.expected, c.text);
}

TEST(TryStrToDate, CenturyWindowEdges)
{
    // read in 2025: the window runs from 1975 to 2074
    expectNear(TryStrToDate(u"74-01-01", kYmdDash, kNow), 63555, "74");
    // 74 gives 63555, which is 2074-01-01 and the end of the window, while 75 gives 27395, which
    // is 1975-01-01 and its start.
    expectNear(TryStrToDate(u"75-01-01", kYmdDash, kNow), 27395, "75");
}

TEST(TryStrToTime, HoursMinutesSecondsAndMilliseconds)
{
    // With AM/PM the hour must be between 1 and 12: 12 AM is midnight, and 13 PM and 0 AM are
    // refused. The marker may come before the time. A separator at the end is refused here,
    // although dates accept one.
    const Case cases[] = {
        {"14:07", &kYmdDash, hms(14, 7, 0)},
        {"14:07:09", &kYmdDash, hms(14, 7, 9)},
        {"14", &kYmdDash, hms(14, 0, 0)},
        {" 14 : 07 ", &kYmdDash, hms(14, 7, 0)},
        {"14:07:09.123", &kYmdDash, hms(14, 7, 9, 123)},
        {"14:07:09.5", &kYmdDash, hms(14, 7, 9, 5)}, // milliseconds as written
        {"2:07 PM", &kYmdDash, hms(14, 7, 0)},
        {"pm 2:07", &kYmdDash, hms(14, 7, 0)},
        {"12:00 AM", &kYmdDash, 0.0},
        {"12:30 pm", &kYmdDash, hms(12, 30, 0)},
        {"13:00 PM", &kYmdDash, std::nullopt},
        {"0:10 AM", &kYmdDash, std::nullopt},
        {"24:00", &kYmdDash, std::nullopt},
        {"10:60", &kYmdDash, std::nullopt},
        {"14:07+07", &kYmdDash, std::nullopt},
        {"14:07:09.1234", &kYmdDash, std::nullopt},
        {"14:", &kYmdDash, std::nullopt},
        {"", &kYmdDash, std::nullopt},
    };
    for (const Case& c : cases) expectNear(TryStrToTime(QString::fromLatin1(c.text), *c.reading), c.expected, c.text);
}

TEST(TryStrToDateTime, DateOptionallyFollowedByTime)
{
    // The zone-like "+07:00" is accepted only after a full time. "T" does not count as a separator
    // between date and time. The -1.25 row reads back the value that DateTimeToStr writes as
    // 1899-12-29 06:00.
    const Case cases[] = {
        {"2024-03-05 14:07:09", &kYmdDash, kMarch5th2024 + hms(14, 7, 9)},
        {"2024-03-05", &kYmdDash, kMarch5th2024},
        {"03/05/2024 2:07 PM", &kMdySlash, kMarch5th2024 + hms(14, 7, 0)},
        {"2024-03-05 14:07:09 +07:00", &kYmdDash, kMarch5th2024 + hms(14, 7, 9)}, // after a complete time
        {"14:07", &kYmdDash, hms(14, 7, 0)},                                      // a time alone
        {"1899-12-29 06:00", &kYmdDash, -1.25},
        {"2024-03-05 junk", &kYmdDash, std::nullopt},
        {"2024-03-05T14:07", &kYmdDash, std::nullopt},
        {"yesterday", &kYmdDash, std::nullopt},
    };
    for (const Case& c : cases)
        expectNear(TryStrToDateTime(QString::fromLatin1(c.text), *c.reading, kNow), c.expected, c.text);
}

} // namespace
