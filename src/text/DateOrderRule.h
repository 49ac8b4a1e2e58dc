#pragma once
// Which date order and separator a date text is read with, from where its
// first "-" and its first "/" stand: "-" at the 5th character reads
// year-month-day with "-"; else "/" at the 5th year-month-day with "/"; else
// "-" at the 3rd month-day-year with "-"; else "/" at the 3rd month-day-year
// with "/"; otherwise day-month-year with "/". The time separator is ":".
#include "text/DateTimeParse.h"

#include <QStringView>
#include <optional>

namespace qr {

DateReading DateOrderRule(QStringView text);

// Reads text as a date with an optional time by that rule; nothing when it
// does not read.
std::optional<double> readDateByOrderRule(QStringView text, double now);

} // namespace qr
