/*
 * Converts between local date-times and floating-point day counts from 1899-12-30. A negative
 * count subtracts the time-of-day fraction from its whole part.
 */
#include "shell/helpers/DayCount.h"

#include <cmath>

namespace qr {

namespace {
const QDate& epoch()
{
    static const QDate e(1899, 12, 30);
    return e;
}
} // namespace

double toDayCount(const QDate& date, const QTime& time)
{
    const qint64 days = epoch().daysTo(date);
    const double frac = (time.isValid() ? time.msecsSinceStartOfDay() : 0) / 86400000.0;
    // For example, 1899-12-29 at 06:00 gives -1 - 0.25 = -1.25, and fromDayCount(-1.25) returns
    // that same moment.
    return days >= 0 ? double(days) + frac : double(days) - frac;
}

double toDayCount(const QDateTime& local) { return toDayCount(local.date(), local.time()); }

QDateTime fromDayCount(double dayCount)
{
    double whole = std::trunc(dayCount);
    double frac = std::fabs(dayCount - whole);
    qint64 ms = qint64(std::llround(frac * 86400000.0));
    // Rounding can reach a full day; 0.9999999999 becomes 86400000 ms and carries one day away
    // from zero.
    if (ms >= 86400000) {
        ms -= 86400000;
        whole += dayCount >= 0 ? 1 : -1;
    }
    const QDate d = epoch().addDays(qint64(whole));
    return QDateTime(d, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

} // namespace qr
