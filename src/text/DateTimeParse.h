#pragma once
// Reading date and time texts into day counts by the rules of the platform's
// text-to-date conversion, with the date separator and order a reading names
// (the program's own: "-" and year-month-day; some readers use "/" and other
// orders for a while). Time separator ":", decimal separator "." before
// milliseconds, "AM"/"PM" before or after the time.
#include <QChar>
#include <QStringView>
#include <optional>

namespace qr {

enum class DateOrder { MonthDayYear, DayMonthYear, YearMonthDay };

struct DateReading {
    QChar dateSeparator = u'-';
    DateOrder order = DateOrder::YearMonthDay;
    QChar timeSeparator = u':';
};

// A date: three numbers with the date separator between them (blanks may
// surround numbers and separators), in the reading's order; one trailing
// separator and trailing blanks are allowed. Two numbers are month and day
// (day and month in day-month-year order) of the current year. A year of one
// or two digits is taken in the hundred years that start 50 years before the
// current year ("24" and "74" read in 2025 are 2024 and 2074, "75" is 1975).
// Each number takes at most four digits. `now` is the current day count (for the current year).
std::optional<double> TryStrToDate(QStringView text, const DateReading& reading, double now);

// A time: an optional "AM"/"PM" (any case), the hour, optionally the time
// separator and minutes, optionally again and seconds, optionally "." and
// milliseconds (read as written: ".5" is 5 ms), an optional "AM"/"PM", blanks;
// nothing else may follow. With AM/PM the hour must be 1 to 12.
std::optional<double> TryStrToTime(QStringView text, const DateReading& reading);

// A date optionally followed by a time (anything after a complete time is
// ignored); failing that, a time alone (on day 0).
std::optional<double> TryStrToDateTime(QStringView text, const DateReading& reading, double now);

} // namespace qr
