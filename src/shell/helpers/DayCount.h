#pragma once
// Date-time values are a floating-point day count in local time: the whole
// part counts days since 1899-12-30, the fraction is the time of day.
#include <QDateTime>

namespace qr {

double toDayCount(const QDateTime& local);
double toDayCount(const QDate& date, const QTime& time = QTime(0, 0));
// Milliseconds are rounded to the nearest; negative day counts keep their
// fraction as time of day, as the day-count convention defines them.
QDateTime fromDayCount(double dayCount);

} // namespace qr
