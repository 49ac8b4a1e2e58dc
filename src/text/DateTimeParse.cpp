/*
 * Reads date and time texts with a small cursor, Scanner, whose steps skip blanks before each
 * number, character or word. scanDate and scanTime advance the same cursor, so TryStrToDateTime
 * can read a time right where the date ends, while the single readers require the cursor to stand
 * at the end. EncodeDate and EncodeTime check the ranges, so an impossible day or hour gives
 * nothing.
 */
#include "text/DateTimeParse.h"

#include "text/DayCount.h"

#include <cmath>

namespace qr {

namespace {

// A cursor over the text, with the scanning steps of the date reader.
struct Scanner {
    QStringView s;
    qsizetype pos = 0;

    bool atEnd() const { return pos >= s.size(); }

    void blanks()
    {
        while (pos < s.size() && s[pos] == u' ') ++pos;
    }

    // Up to four digits (reading stops once the number reaches 1000).
    bool number(int& value, int& length)
    {
        blanks();
        qsizetype i = pos;
        int n = 0;
        // Reading stops once the value reaches 1000, so "20245" reads 2024 and leaves "5" for the
        // next step.
        while (i < s.size() && s[i] >= u'0' && s[i] <= u'9' && n < 1000) {
            n = n * 10 + (s[i].unicode() - u'0');
            ++i;
        }
        if (i == pos) return false;
        length = int(i - pos);
        pos = i;
        value = n;
        return true;
    }

    bool character(QChar c)
    {
        blanks();
        if (pos < s.size() && s[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }

    bool word(QStringView w)
    {
        blanks();
        if (s.mid(pos, w.size()).compare(w, Qt::CaseInsensitive) == 0) {
            pos += w.size();
            return true;
        }
        return false;
    }
};

int yearOf(double now)
{
    DateTimeParts p;
    // A `now` that names no date falls back to 1970.
    return DecodeDayCount(now, p) ? p.year : 1970;
}

std::optional<double> scanDate(Scanner& sc, const DateReading& r, double now)
{
    int n1 = 0, n2 = 0, n3 = 0, l1 = 0, l2 = 0, l3 = 0;
    // A date, and so a date-time, needs at least two numbers with a date separator between them.
    if (!(sc.number(n1, l1) && sc.character(r.dateSeparator) && sc.number(n2, l2))) return std::nullopt;
    int y = 0, m = 0, d = 0;
    if (sc.character(r.dateSeparator)) {
        if (!sc.number(n3, l3)) return std::nullopt;
        int yearLength = 0;
        switch (r.order) {
        case DateOrder::MonthDayYear: y = n3; yearLength = l3; m = n1; d = n2; break;
        case DateOrder::DayMonthYear: y = n3; yearLength = l3; m = n2; d = n1; break;
        case DateOrder::YearMonthDay: y = n1; yearLength = l1; m = n2; d = n3; break;
        }
        if (yearLength <= 2) {
            // Read in 2030: centuryBase is 1980, which gives 1900, so "79" becomes 1979, which is
            // below 1980 and so becomes 2079, while "80" stays 1980.
            const int centuryBase = yearOf(now) - 50;
            y += centuryBase / 100 * 100;
            if (y < centuryBase) y += 100;
        }
    } else {
        y = yearOf(now);
        if (r.order == DateOrder::DayMonthYear) {
            d = n1;
            m = n2;
        } else {
            m = n1;
            d = n2;
        }
    }
    // Consumes one optional trailing separator and any blanks, leaving the cursor on a following
    // time.
    sc.character(r.dateSeparator);
    sc.blanks();
    return EncodeDate(y, m, d);
}

std::optional<double> scanTime(Scanner& sc, const DateReading& r)
{
    int baseHour = -1;
    if (sc.word(u"AM")) baseHour = 0;
    else if (sc.word(u"PM")) baseHour = 12;
    if (baseHour >= 0) sc.blanks();
    int hour = 0, minute = 0, second = 0, msec = 0, length = 0;
    if (!sc.number(hour, length)) return std::nullopt;
    if (sc.character(r.timeSeparator)) {
        if (!sc.number(minute, length)) return std::nullopt;
        if (sc.character(r.timeSeparator)) {
            if (!sc.number(second, length)) return std::nullopt;
            // The digits after "." are a whole number of milliseconds: ".1234" reads 1234, which
            // EncodeTime refuses.
            if (sc.character(u'.') && !sc.number(msec, length)) return std::nullopt;
        }
    }
    if (baseHour < 0) {
        if (sc.word(u"AM")) baseHour = 0;
        else if (sc.word(u"PM")) baseHour = 12;
    }
    if (baseHour >= 0) {
        if (hour == 0 || hour > 12) return std::nullopt;
        // 12 AM becomes 0, 12 PM becomes 12 and 1 PM becomes 13.
        if (hour == 12) hour = 0;
        hour += baseHour;
    }
    sc.blanks();
    return EncodeTime(hour, minute, second, msec);
}

} // namespace

std::optional<double> TryStrToDate(QStringView text, const DateReading& reading, double now)
{
    Scanner sc{text};
    const auto date = scanDate(sc, reading, now);
    if (!date || !sc.atEnd()) return std::nullopt;
    return date;
}

std::optional<double> TryStrToTime(QStringView text, const DateReading& reading)
{
    Scanner sc{text};
    const auto time = scanTime(sc, reading);
    if (!time || !sc.atEnd()) return std::nullopt;
    return time;
}

std::optional<double> TryStrToDateTime(QStringView text, const DateReading& reading, double now)
{
    Scanner sc{text};
    const auto date = scanDate(sc, reading, now);
    if (date) {
        if (sc.atEnd()) return date;
        if (const auto time = scanTime(sc, reading)) return ComposeDateTime(*date, *time);
    }
    // Starts over with a fresh cursor, so "14:07", which fails as a date at the missing date
    // separator, reads as a time on day 0.
    return TryStrToTime(text, reading);
}

} // namespace qr
