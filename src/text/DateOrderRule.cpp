/*
 * Picks a DateReading from where a date text's first "-" and first "/" stand, testing
 * four-digit-year layouts before two-digit ones, and readDateByOrderRule reads the text with that
 * reading. Positions count from zero, so 4 means four characters come before the separator, as in
 * "2024-03-05".
 */
#include "text/DateOrderRule.h"

namespace qr {

DateReading DateOrderRule(QStringView text)
{
    const qsizetype dash = text.indexOf(u'-');
    const qsizetype slash = text.indexOf(u'/');
    DateReading r;
    r.timeSeparator = u':';
    if (dash == 4) {
        r.dateSeparator = u'-';
        r.order = DateOrder::YearMonthDay;
    } else if (slash == 4) {
        r.dateSeparator = u'/';
        r.order = DateOrder::YearMonthDay;
    } else if (dash == 2) {
        r.dateSeparator = u'-';
        r.order = DateOrder::MonthDayYear;
    } else if (slash == 2) {
        r.dateSeparator = u'/';
        r.order = DateOrder::MonthDayYear;
    } else {
        r.dateSeparator = u'/';
        r.order = DateOrder::DayMonthYear;
    }
    return r;
}

std::optional<double> readDateByOrderRule(QStringView text, double now)
{
    return TryStrToDateTime(text, DateOrderRule(text), now);
}

} // namespace qr
