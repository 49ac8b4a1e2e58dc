/*
 * Turns one value text of a REST answer into what a result-table field, a cell and a cell variable
 * hold, and builds the names of result fields and cell variables. A value holding a double quote
 * loses every quote first. A text of five or more characters with a colon is tried as a date-time:
 * ISO 8601 when it holds a capital T, the program's format otherwise. tableCell then shapes dates,
 * and numbers when a numeric format is given. plainCell maps booleans, null and NAN to 1 and 0,
 * and numbers to a float's text.
 */
#include "links/rest/RestCellText.h"

#include "text/Conversions.h"
#include "text/DateTimeFormat.h"
#include "text/DateTimeParse.h"
#include "text/NumberFormat.h"
#include "text/NumberText.h"

namespace qr::rest {

namespace {

// Used when a column has no Format, and for quoted date-times in plainCell when quotedDatesPlain
// is set.
const QString DefaultDateTimeMask = QStringLiteral("yyyy-mm-dd hh:nn:ss");

QString unquoted(const QString& v)
{
    QString s = v;
    // Every double quote goes, not only the outer pair, so a value of 3 quotes and 2 letters
    // leaves just the 2 letters.
    s.remove(QLatin1Char('"'));
    return s;
}

// Field and cell text of a value that reads as a date-time.
TableCell dateTimeCell(double dt, const QString& format)
{
    // The field gets the column's mask (or the default one), while the cell always gets the
    // program's own date-time text.
    return {FormatDateTime(format.isEmpty() ? DefaultDateTimeMask : format, dt), DateTimeToStr(dt)};
}

} // namespace

// "12:30" qualifies (5 characters, a colon) and "1:30" does not, so short times stay plain text.
bool looksLikeDateTime(const QString& v) { return v.size() >= 5 && v.contains(QLatin1Char(':')); }

QString resultFieldName(int gridId, int column)
{
    // Grid 7, column 2 gives "TA7_2".
    return QStringLiteral("TA") + QString::number(gridId) + QLatin1Char('_') + QString::number(column);
}

QString cellVariableName(const QString& prefix, int row, int column)
{
    QString name;
    writeCellVariableName(name, prefix, row, column);
    return name;
}

void writeCellVariableName(QString& out, const QString& prefix, int row, int column)
{
    // What the mask "0##" writes for a whole number of 0 or more: at least
    // three digits, with leading zeros.
    const auto digits = [&out](int n) {
        if (n < 0) {
            out += FormatFloat(QStringLiteral("0##"), n);
            return;
        }
        // Digits are written from the end of the buffer backwards, so at the end, buffer + at is
        // the start of the number.
        char buffer[16];
        int at = sizeof buffer;
        do {
            buffer[--at] = char('0' + n % 10);
            n /= 10;
        } while (n > 0);
        while (sizeof buffer - at < 3) buffer[--at] = '0';
        // Row 5 and column 12 under prefix "V" give "V005012". A number of four or more digits is
        // written whole, so row 1234 gives "V1234…".
        out += QLatin1StringView(buffer + at, qsizetype(sizeof buffer - at));
    };
    // resize(0) empties the text but keeps its room, so a reused `out` is not reallocated for each
    // name.
    out.resize(0);
    out += prefix;
    digits(row);
    digits(column);
}

std::optional<double> readCellDateTime(const QString& text, double now)
{
    // The first 19 characters keep the date and the time to the second, dropping fractions and any
    // zone, and the appended Z gives the text a UTC marker.
    if (text.contains(QLatin1Char('T'))) return TryISOToDateTime(QString(text.left(19) + QLatin1Char('Z')), now);
    return TryStrToDateTime(text, DateReading{}, now);
}

std::optional<double> valueDateTime(const QString& value, double now)
{
    // A quoted value is judged without its quotes, as tableCell and plainCell judge it.
    const QString v = value.contains(QLatin1Char('"')) ? unquoted(value) : value;
    if (!looksLikeDateTime(v)) return std::nullopt;
    return readCellDateTime(v, now);
}

TableCell tableCell(const QString& value, const QString& format, double now, bool numericFormat)
{
    if (value.contains(QLatin1Char('"'))) {
        const QString v = unquoted(value);
        if (looksLikeDateTime(v))
            if (const auto dt = readCellDateTime(v, now)) return dateTimeCell(*dt, format);
        // A quoted value that is no date-time is never number-formatted: quoted numbers stay text.
        return {v, v};
    }
    if (looksLikeDateTime(value)) {
        if (const auto dt = readCellDateTime(value, now)) return dateTimeCell(*dt, format);
        return {value, value};
    }
    // Only an unquoted value that is no date-time reaches the numeric format.
    if (numericFormat && !format.isEmpty()) {
        double x = 0;
        // A value that is no number is stored as it came.
        if (TryStrToFloat(value, x)) return {FormatFloat(format, x), value};
    }
    return {value, value};
}

QString plainCell(const QString& value, double now, bool quotedDatesPlain)
{
    if (value.contains(QLatin1Char('"'))) {
        const QString v = unquoted(value);
        if (looksLikeDateTime(v))
            if (const auto dt = readCellDateTime(v, now))
                return quotedDatesPlain ? FormatDateTime(DefaultDateTimeMask, *dt) : DateTimeToStr(*dt);
        return v;
    }
    if (looksLikeDateTime(value))
        if (const auto dt = readCellDateTime(value, now)) return quotedDatesPlain ? DateTimeToStr(*dt) : value;
    // These texts count as 0, and "true"/"TRUE" as 1, so charts and variables get numbers for
    // them.
    if (value == QLatin1String("false") || value == QLatin1String("FALSE") || value == QLatin1String("null")
        || value == QLatin1String("NAN"))
        return QStringLiteral("0");
    if (value == QLatin1String("true") || value == QLatin1String("TRUE")) return QStringLiteral("1");
    QString v = value;
    // Every comma is removed before the checks, so "1,234" is tried as "1234".
    v.remove(QLatin1Char(','));
    // A text with a colon, hyphen or slash is returned without its commas and is not read as a
    // number, so "-5" stays "-5".
    if (v.contains(QLatin1Char(':')) || v.contains(QLatin1Char('-')) || v.contains(QLatin1Char('/'))) return v;
    double x = 0;
    if (!TryStrToFloat(v, x)) return v;
    // The value passes through float, so what is written keeps only single precision.
    return FloatToStr(double(float(x)));
}

} // namespace qr::rest
