// Date-time display masks and the texts of day counts.
#include "text/DateTimeFormat.h"

#include "HelperTestSupport.h"

#include <QLocale>
#include <limits>

using namespace qr;

namespace {

// 2024-03-05 (a Tuesday) is day 45356 of the day count.
constexpr double kDay = 45356;
// Builds a day count with a time of day: the time becomes milliseconds since midnight divided by
// the 86400000 milliseconds of a day. For 14:07:09.123 that is ((14*60+7)*60+9)*1000+123 =
// 50829123 ms, which is about 0.5883 of a day.
double at(double day, int h, int m, int s, int ms = 0)
{
    // Starting from 60.0 makes all of the arithmetic use double, so the fraction is never cut down
    // by integer division.
    return day + (((h * 60.0 + m) * 60 + s) * 1000 + ms) / 86400000.0;
}
const double kAfternoon = at(kDay, 14, 7, 9, 123);

// One row of a table: the mask, the day count to format, and the exact text that is expected.
struct MaskCase {
    const char* mask;
    double dayCount;
    const char* text;
};

// Runs each row through FormatDateTime and labels any failure with its mask, so that the failing
// row in a shared table can be found.
void expectAll(std::initializer_list<MaskCase> cases)
{
    for (const MaskCase& c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.mask), c.dayCount), QString::fromUtf8(c.text))
            << "mask " << c.mask;
}

TEST(FormatDateTime, DateSpecifiers)
{
    // The expected texts show that "/" turns into "-", the date separator used here. The last two
    // rows are the first and last day counts accepted: one day below or above them throws, as
    // DayCountsThatNameNoDateThrowConvertError shows.
    expectAll({
        {"yyyy-mm-dd", kAfternoon, "2024-03-05"},
        {"yyyy/mm/dd", kAfternoon, "2024-03-05"}, // "/" writes the date separator
        {"m/d/yy", kAfternoon, "3-5-24"},
        {"y yyy", kAfternoon, "24 2024"},
        {"mmm mmmm", kAfternoon, "Mar March"},
        {"ddd dddd", kAfternoon, "Tue Tuesday"},
        {"aaa aaaa", kAfternoon, "Tue Tuesday"},
        {"dd mmm yyyy", kAfternoon, "05 Mar 2024"},
        {"ddddd", kAfternoon, "2024-03-05"},
        {"dddddd", kAfternoon, "05 Mar 2024"},
        {"YYYY-MM-DD", kAfternoon, "2024-03-05"},
        {"d-m", kAfternoon, "5-3"},
        {"yyyy", -693593, "0001"},
        {"mmmm dddd", 2958465, "December Friday"},
    });
}

TEST(FormatDateTime, TimeSpecifiers)
{
    // Each extra "z" pads the milliseconds to one more digit, up to three. "t" writes hours and
    // minutes, and "tt" adds the seconds.
    expectAll({
        {"hh:nn:ss.zzz", kAfternoon, "14:07:09.123"},
        {"h:n:s", at(kDay, 4, 5, 6), "4:5:6"},
        {"hh:nn:ss", at(kDay, 4, 5, 6), "04:05:06"},
        {"z zz zzz", at(kDay, 0, 0, 0, 5), "5 05 005"},
        {"t", kAfternoon, "14:07"},
        {"tt", kAfternoon, "14:07:09"},
    });
}

TEST(FormatDateTime, MonthAfterHourMeansMinute)
{
    // "m" and "mm" count as minutes only when they come after an hour specifier. In the last two
    // rows, an "mm" that comes first or after "dd" still writes the month.
    expectAll({
        {"hh:mm", kAfternoon, "14:07"},
        {"hh:mm:ss", kAfternoon, "14:07:09"},
        {"h:m", kAfternoon, "14:7"},
        {"hh mm", kAfternoon, "14 07"},
        {"hh'h'mm", kAfternoon, "14h07"},
        {"mm/dd hh:mm", kAfternoon, "03-05 14:07"},
        {"hh:mm dd/mm", kAfternoon, "14:07 05-03"},
    });
}

TEST(FormatDateTime, TwelveHourClock)
{
    // Hour 0 becomes 12 am and hour 12 becomes 12 pm. The am/pm letters keep their case as the
    // mask writes them, while "ampm" writes upper case.
    expectAll({
        {"hh:nn am/pm", kAfternoon, "02:07 pm"},
        {"h:nn AM/PM", kAfternoon, "2:07 PM"},
        {"h:nn Am/pM", kAfternoon, "2:07 pM"}, // the letters as the mask writes them
        {"h:nn a/p", kAfternoon, "2:07 p"},
        {"h:nn ampm", kAfternoon, "2:07 PM"},
        {"h:nn am/pm", at(kDay, 0, 30, 0), "12:30 am"},
        {"h:nn am/pm", at(kDay, 12, 0, 0), "12:00 pm"},
        {"h:nn am/pm", at(kDay, 11, 59, 0), "11:59 am"},
        {"h \"am/pm\"", kAfternoon, "14 am/pm"}, // quoted: no 12-hour clock
    });
}

TEST(FormatDateTime, QuotedTextAndOtherCharacters)
{
    // Text inside single or double quotes is copied without its quotes. A quote that is never
    // closed runs to the end of the mask, and other characters such as "." and "[" pass through
    // unchanged.
    expectAll({
        {"'Day' d", kAfternoon, "Day 5"},
        {"\"at\" hh:nn", kAfternoon, "at 14:07"},
        {"yyyy.mm.dd", kAfternoon, "2024.03.05"},
        {"[hh]", kAfternoon, "[14]"},
        {"\"open", kAfternoon, "open"},
    });
}

TEST(FormatDateTime, EmptyMaskWritesDateAndTime)
{
    // An empty mask and "c" write the same thing: the date, plus the time unless the time is
    // exactly midnight.
    EXPECT_EQ(FormatDateTime(u"", kAfternoon), QStringLiteral("2024-03-05 14:07:09"));
    EXPECT_EQ(FormatDateTime(u"c", kDay), QStringLiteral("2024-03-05"));
}

TEST(DateTimeToStr, TimeLeftOutAtExactlyMidnight)
{
    // Day 0 is 1899-12-30. For -1.25, the whole part -1 gives the day before, and the .25 becomes
    // 06:00 rather than being taken off the day. One millisecond after midnight prints its time
    // even though every field shows zero. kDay - 1e-11 (under a microsecond) rounds back to
    // midnight, so no time is written.
    const MaskCase cases[] = {
        {"", kAfternoon, "2024-03-05 14:07:09"},
        {"", kDay, "2024-03-05"},
        {"", at(kDay, 0, 0, 1), "2024-03-05 00:00:01"},
        {"", at(kDay, 0, 0, 0, 1), "2024-03-05 00:00:00"},
        {"", 0, "1899-12-30"},
        {"", 25569, "1970-01-01"},
        {"", 25569.5, "1970-01-01 12:00:00"},
        {"", -1.25, "1899-12-29 06:00:00"}, // a negative count keeps its fraction as time of day
        {"", kDay - 1e-11, "2024-03-05"},   // rounded to the millisecond
        {"", -693593, "0001-01-01"},
    };
    for (const MaskCase& c : cases) EXPECT_EQ(DateTimeToStr(c.dayCount), QString::fromLatin1(c.text));
    // DateToStr drops the time part, and TimeToStr writes a midnight time in full instead of
    // leaving it out.
    EXPECT_EQ(DateToStr(kAfternoon), QStringLiteral("2024-03-05"));
    EXPECT_EQ(TimeToStr(kDay), QStringLiteral("00:00:00"));
}

TEST(FormatDateTime, DayCountsThatNameNoDateThrowConvertError)
{
    // NaN, infinity, the day just below and just above the accepted range, and a huge count must
    // all throw. "<< bad" names the value that failed.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -693594.0, 2958466.0, 1e300})
        EXPECT_EQ(test::thrownClass([bad] { FormatDateTime(u"yyyy", bad); }), QStringLiteral("EConvertError"))
            << bad;
}

TEST(FormatDateTime, NamesStayEnglishUnderAnotherLocale)
{
    // Changing the default locale affects the whole process. The check uses EXPECT rather than
    // ASSERT, so the reset to the C locale still runs when it fails and later tests are not
    // affected.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    EXPECT_EQ(FormatDateTime(u"dddd d mmmm", kAfternoon), QStringLiteral("Tuesday 5 March"));
    QLocale::setDefault(QLocale::c());
}

} // namespace
