/*
 * Formats a day count by interpreting a mask. FormatDateTime decodes the day count once into
 * DateTimeParts and throws before any text is built when the count names no date. appendFormat
 * then walks the mask and takes each run of one repeated character as one specifier. The composite
 * specifiers c, t, tt, ddddd and dddddd call appendFormat again with the fixed formats, which
 * contain no composites themselves. Whether hours use the 12-hour clock is decided by looking
 * ahead from each hour run, and once set it stays set for the rest of the mask.
 */
#include "text/DateTimeFormat.h"

#include "common/AppException.h"
#include "text/DayCount.h"

#include <algorithm>

namespace qr {

namespace {

const char* const kShortMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kLongMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};
const char* const kShortDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

constexpr QChar kDateSeparator(u'-');
constexpr QChar kTimeSeparator(u':');
constexpr char16_t kShortDateFormat[] = u"yyyy-mm-dd";
constexpr char16_t kLongDateFormat[] = u"dd mmm yyyy";
constexpr char16_t kShortTimeFormat[] = u"hh:mm";
constexpr char16_t kLongTimeFormat[] = u"hh:mm:ss";

char16_t upper(QChar c)
{
    const char16_t u = c.unicode();
    // Upper-casing is ASCII only, so only a to z become specifier letters.
    return (u >= u'a' && u <= u'z') ? char16_t(u - 32) : u;
}

bool startsWithNoCase(QStringView text, qsizetype at, QStringView word)
{
    return text.mid(at).startsWith(word, Qt::CaseInsensitive);
}

void appendNumber(QString& out, int value, int minDigits)
{
    const QString digits = QString::number(value);
    // 7 with minDigits 2 gives "07"; a minDigits of 1 or less adds no zeros.
    if (digits.size() < minDigits) out += QString(minDigits - digits.size(), u'0');
    out += digits;
}

// Whether the hour at `from` is written on the 12-hour clock: the first "a"
// after it (outside quotes, before the next "h") starts am/pm, a/p or ampm.
bool twelveHourFollows(QStringView mask, qsizetype from)
{
    bool quoted = false;
    for (qsizetype i = from; i < mask.size(); ++i) {
        const char16_t c = upper(mask[i]);
        if (c == u'\'' || c == u'"') {
            // Either quote character toggles the same flag.
            quoted = !quoted;
        } else if (!quoted && c == u'A') {
            return startsWithNoCase(mask, i, u"am/pm") || startsWithNoCase(mask, i, u"a/p")
                || startsWithNoCase(mask, i, u"ampm");
        } else if (!quoted && c == u'H') {
            // An hour ends the search, so each hour run only looks at the am/pm before the next
            // hour.
            return false;
        }
    }
    return false;
}

void appendFormat(QString& out, QStringView mask, const DateTimeParts& p)
{
    if (mask.isEmpty()) mask = u"c";
    char16_t lastToken = 0;
    bool twelveHour = false;
    qsizetype i = 0;
    while (i < mask.size()) {
        const QChar starter = mask[i];
        char16_t token = upper(starter);
        if (token >= u'A' && token <= u'Z') {
            // Only letters update lastToken, so in "hh:mm" the ":" leaves H in place and the m run
            // writes the minute.
            if (token == u'M' && lastToken == u'H') token = u'N';
            lastToken = token;
        }
        // the run of the same character (exact case) starting here
        qsizetype end = i + 1;
        while (end < mask.size() && mask[end] == starter) ++end;
        // A run is case exact: "Yy" is two runs of one, and each writes a two-digit year.
        const int count = int(end - i);

        switch (token) {
        case u'Y':
            // 2024 gives "24" for y or yy; yyy and any longer run give all four digits.
            if (count <= 2) appendNumber(out, p.year % 100, 2);
            else appendNumber(out, p.year, 4);
            i = end;
            break;
        case u'M':
            // mmmm and any longer run give the long month name.
            if (count <= 2) appendNumber(out, p.month, count);
            else out += QLatin1String(count == 3 ? kShortMonthNames[p.month - 1] : kLongMonthNames[p.month - 1]);
            i = end;
            break;
        case u'D':
            if (count <= 2) appendNumber(out, p.day, count);
            else if (count == 3) out += QLatin1String(kShortDayNames[p.dayOfWeek - 1]);
            else if (count == 4) out += QLatin1String(kLongDayNames[p.dayOfWeek - 1]);
            else appendFormat(out, count == 5 ? kShortDateFormat : kLongDateFormat, p);
            i = end;
            break;
        case u'H': {
            if (twelveHourFollows(mask, end)) twelveHour = true;
            int h = p.hour;
            // 0 becomes 12, and 13 to 23 become 1 to 11.
            if (twelveHour) h = h == 0 ? 12 : (h > 12 ? h - 12 : h);
            // Padding is capped at two digits, so "hhh" at 9 writes "09" and "h" writes "9".
            appendNumber(out, h, std::min(count, 2));
            i = end;
            break;
        }
        case u'N':
            appendNumber(out, p.minute, std::min(count, 2));
            i = end;
            break;
        case u'S':
            appendNumber(out, p.second, std::min(count, 2));
            i = end;
            break;
        case u'Z':
            appendNumber(out, p.msec, std::min(count, 3));
            i = end;
            break;
        case u'T':
            appendFormat(out, count == 1 ? kShortTimeFormat : kLongTimeFormat, p);
            i = end;
            break;
        case u'C':
            appendFormat(out, kShortDateFormat, p);
            if (p.hour != 0 || p.minute != 0 || p.second != 0 || p.msec != 0) {
                out += u' ';
                appendFormat(out, kLongTimeFormat, p);
            }
            i = end;
            break;
        case u'A':
            if (startsWithNoCase(mask, i, u"am/pm")) {
                // Copies the mask's own "pm" (from i + 3) or "am" (from i), keeping its letter
                // case: "AM/pm" at 14:00 gives "pm".
                out += mask.mid(p.hour >= 12 ? i + 3 : i, 2);
                i += 5;
                twelveHour = true;
            } else if (startsWithNoCase(mask, i, u"a/p")) {
                out += mask.mid(p.hour >= 12 ? i + 2 : i, 1);
                i += 3;
                twelveHour = true;
            } else if (startsWithNoCase(mask, i, u"ampm")) {
                out += p.hour < 12 ? u"AM" : u"PM";
                i += 4;
                twelveHour = true;
            } else if (startsWithNoCase(mask, i, u"aaaa")) {
                out += QLatin1String(kLongDayNames[p.dayOfWeek - 1]);
                i += 4;
            } else if (startsWithNoCase(mask, i, u"aaa")) {
                out += QLatin1String(kShortDayNames[p.dayOfWeek - 1]);
                i += 3;
            } else {
                out += starter;
                ++i;
            }
            break;
        case u'/':
            out += kDateSeparator;
            ++i;
            break;
        case u':':
            out += kTimeSeparator;
            ++i;
            break;
        case u'\'':
        case u'"': {
            // The copied text runs to the next quote of the same kind; an unclosed quote copies
            // the rest of the mask.
            const qsizetype close = mask.indexOf(starter, i + 1);
            const qsizetype stop = close < 0 ? mask.size() : close;
            out += mask.mid(i + 1, stop - i - 1);
            i = close < 0 ? mask.size() : close + 1;
            break;
        }
        default:
            out += starter;
            ++i;
            break;
        }
    }
}

DateTimeParts decodeOrThrow(double dayCount)
{
    DateTimeParts p;
    // The day count in the error message is shown with up to 15 significant digits.
    if (!DecodeDayCount(dayCount, p))
        throw convertError(QStringLiteral("'%1' is not a valid date and time value").arg(dayCount, 0, 'g', 15));
    return p;
}

} // namespace

QString FormatDateTime(QStringView mask, double dayCount)
{
    const DateTimeParts p = decodeOrThrow(dayCount);
    QString out;
    out.reserve(mask.size() + 16);
    appendFormat(out, mask, p);
    return out;
}

QString DateTimeToStr(double dayCount) { return FormatDateTime(u"c", dayCount); }
QString DateToStr(double dayCount) { return FormatDateTime(kShortDateFormat, dayCount); }
QString TimeToStr(double dayCount) { return FormatDateTime(kLongTimeFormat, dayCount); }

} // namespace qr
