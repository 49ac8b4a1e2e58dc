#pragma once
// Date-time values are a floating-point day count in local time: the whole
// part counts days since 1899-12-30, the fraction is the time of day. There is
// no time-zone conversion anywhere. A negative day count keeps its fraction as
// the time of day: -1.25 is 1899-12-29 06:00.
#include <QDateTime>
#include <optional>

namespace qr {

// The day count of 1970-01-01, the start of epoch times.
constexpr double kUnixEpochDayCount = 25569.0;
constexpr double kMSecsPerDay = 86400000.0;

// The range of day counts that name a date: 0001-01-01 up to 9999-12-31 23:59:59.999.
constexpr double kMinDayCount = -693593.0;
constexpr double kMaxDayCountExclusive = 2958466.0;

struct DateTimeParts {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0, msec = 0;
    int dayOfWeek = 0; // 1 = Sunday ... 7 = Saturday
};

// Splits a day count into its parts, rounded to the nearest millisecond.
// False for NaN, infinities and day counts outside the date range.
bool DecodeDayCount(double dayCount, DateTimeParts& parts);

// The day count of a date (year 1 to 9999), or nothing for an invalid date.
std::optional<double> EncodeDate(int year, int month, int day);
// The fraction of a day of a time of day, or nothing when a part is out of
// range (hour 0-23, minute and second 0-59, msec 0-999).
std::optional<double> EncodeTime(int hour, int minute, int second, int msec);
// A date plus a time of day, keeping the convention for negative day counts.
double ComposeDateTime(double date, double timeOfDay);

double toDayCount(const QDateTime& local);
double toDayCount(const QDate& date, const QTime& time = QTime(0, 0));
// Milliseconds are rounded to the nearest; an invalid QDateTime when the day
// count names no date.
QDateTime fromDayCount(double dayCount);

} // namespace qr
