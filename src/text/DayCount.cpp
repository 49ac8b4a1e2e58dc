/*
 * Converts between day counts and calendar parts by counting days from one shared 1899-12-30 QDate
 * and splitting the fraction in whole milliseconds. Composing goes through ComposeDateTime, so a
 * negative date subtracts its time of day.
 */
#include "text/DayCount.h"

#include <cmath>

namespace qr {

namespace {
const QDate& epoch()
{
    static const QDate e(1899, 12, 30);
    return e;
}
} // namespace

bool DecodeDayCount(double dayCount, DateTimeParts& parts)
{
    // The check is written as a negated in-range test so that NaN, which fails every comparison,
    // is refused.
    if (!(dayCount >= kMinDayCount && dayCount < kMaxDayCountExclusive)) return false;
    // Rounding before the split lets 0.99999999999 become day 1 at 00:00 instead of 23:59:59.999.
    const qint64 total = std::llround(dayCount * kMSecsPerDay);
    const qint64 days = total / qint64(kMSecsPerDay); // towards zero: the fraction stays the time of day
    // -2.5 gives total -216000000, days -2 and ms 43200000, which is 1899-12-28 12:00.
    qint64 ms = (total < 0 ? -total : total) % qint64(kMSecsPerDay);
    const QDate date = epoch().addDays(days);
    if (!date.isValid() || date.year() > 9999) return false;
    date.getDate(&parts.year, &parts.month, &parts.day);
    // Sunday, which is 7 in Qt, becomes 7 % 7 + 1 = 1.
    parts.dayOfWeek = date.dayOfWeek() % 7 + 1; // Qt: Monday 1 ... Sunday 7
    parts.hour = int(ms / 3600000);
    ms %= 3600000;
    parts.minute = int(ms / 60000);
    ms %= 60000;
    parts.second = int(ms / 1000);
    parts.msec = int(ms % 1000);
    return true;
}

std::optional<double> EncodeDate(int year, int month, int day)
{
    if (year < 1 || year > 9999) return std::nullopt;
    const QDate d(year, month, day);
    if (!d.isValid()) return std::nullopt;
    return double(epoch().daysTo(d));
}

std::optional<double> EncodeTime(int hour, int minute, int second, int msec)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
        return std::nullopt;
    return double(((hour * 60 + minute) * 60 + second) * 1000 + msec) / kMSecsPerDay;
}

double ComposeDateTime(double date, double timeOfDay)
{
    return date >= 0 ? date + timeOfDay : date - timeOfDay;
}

double toDayCount(const QDate& date, const QTime& time)
{
    // An invalid time counts as midnight.
    const double frac = (time.isValid() ? time.msecsSinceStartOfDay() : 0) / kMSecsPerDay;
    return ComposeDateTime(double(epoch().daysTo(date)), frac);
}

double toDayCount(const QDateTime& local) { return toDayCount(local.date(), local.time()); }

QDateTime fromDayCount(double dayCount)
{
    DateTimeParts p;
    if (!DecodeDayCount(dayCount, p)) return {};
    return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second, p.msec));
}

} // namespace qr
