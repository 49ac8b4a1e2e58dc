/*
 * Converts binary and hexadecimal digit texts into each other, decodes numeric character
 * references in three ordered passes, and turns epoch seconds, epoch milliseconds and ISO 8601
 * texts into day counts. The two epoch readers share readEpoch, which throws the error built by
 * convertError for a text that is no 64-bit decimal integer. The ISO reader splits the text at the
 * first "T", reads each half with the date-time parser under a fixed year-month-day reading, and
 * joins the halves with ComposeDateTime.
 */
#include "text/Conversions.h"

#include "common/AppException.h"
#include "text/HexDigit.h"
#include "text/DateTimeParse.h"
#include "text/DayCount.h"
#include "text/NumberText.h"
#include "text/QuotedText.h"

namespace qr {

std::optional<QString> BitsToHex(QStringView bits)
{
    // The whole text is checked before any output is built, so one bad character anywhere gives
    // nothing.
    for (const QChar c : bits)
        if (c != u'0' && c != u'1') return std::nullopt;
    static constexpr char kHex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(bits.size() / 4 + 1);
    // These are the leading zero bits that make the length a multiple of four: for "101" pad is 1,
    // so filled starts at 1 and the first digit closes after three real bits.
    const qsizetype pad = (4 - bits.size() % 4) % 4;
    int group = 0, filled = int(pad);
    for (const QChar c : bits) {
        group = (group << 1) | (c == u'1' ? 1 : 0);
        if (++filled == 4) {
            out += QLatin1Char(kHex[group]);
            group = 0;
            filled = 0;
        }
    }
    return out;
}

QString HexToBits(QStringView hex)
{
    QString out;
    out.reserve(hex.size() * 4);
    for (const QChar c : hex) {
        const int d = hexDigitValue(c.unicode());
        if (d < 0) throw convertError(QStringLiteral("'$%1' is not a valid integer value").arg(c));
        // Bits are written most significant first, so "A" (10) gives "1010".
        for (int bit = 3; bit >= 0; --bit) out += (d >> bit) & 1 ? u'1' : u'0';
    }
    return out;
}

QString SpecialChar(const QString& text)
{
    // every reference starts with "&" and every placeholder with "@"
    if (!text.contains(u'&') && !text.contains(u'@')) return text;

    struct Step {
        const char* from;
        const char* to;
    };
    // Only "#", "&" and ";" go through placeholders, because decoding them straight away could let
    // a decoded "&" or "#" join the text after it into a new reference that the next pass would
    // decode.
    static constexpr Step kPlaceholders[] = {{"&#35;", "@_@"}, {"&#38;", "@^@"}, {"&#59;", "@~@"}};
    static constexpr Step kReferences[] = {
        {"&#09;", "\t"}, {"&#10;", "\n"}, {"&#13;", "\r"}, {"&#32;", " "},  {"&#33;", "!"},
        {"&#34;", "\""}, {"&#36;", "$"},  {"&#37;", "%"},  {"&#39;", "'"},  {"&#40;", "("},
        {"&#41;", ")"},  {"&#42;", "*"},  {"&#43;", "+"},  {"&#44;", ","},  {"&#45;", "-"},
        {"&#46;", "."},  {"&#47;", "/"},  {"&#58;", ":"},  {"&#60;", "<"},  {"&#61;", "="},
        {"&#62;", ">"},  {"&#63;", "?"},  {"&#64;", "@"},  {"&#91;", "["},  {"&#92;", "\\"},
        {"&#93;", "]"},  {"&#94;", "^"},  {"&#95;", "_"},  {"&#96;", "`"},  {"&#123;", "{"},
        {"&#124;", "|"}, {"&#125;", "}"}, {"&#126;", "~"}};
    static constexpr Step kResolve[] = {{"@_@", "#"}, {"@^@", "&"}, {"@~@", ";"}};

    QString s = text;
    // the steps run in this order over the text the step before left, so a
    // decoded character is never decoded again
    for (const Step& step : kPlaceholders) s.replace(QLatin1String(step.from), QLatin1String(step.to));
    // The reference pass is skipped when no "&" is left after the placeholder pass.
    if (s.contains(u'&'))
        for (const Step& step : kReferences) s.replace(QLatin1String(step.from), QLatin1String(step.to));
    for (const Step& step : kResolve) s.replace(QLatin1String(step.from), QLatin1String(step.to));
    return s;
}

namespace {

qint64 readEpoch(QStringView text)
{
    qint64 s = 0;
    if (!TryDecimalToInt64(text, s)) throw convertError(QStringLiteral("'%1' is not a valid integer value").arg(quotedText(text)));
    return s;
}

} // namespace

double UnixToDateTime(QStringView text, double now)
{
    if (text.isEmpty()) return now;
    return double(readEpoch(text)) / 86400.0 + kUnixEpochDayCount;
}

double TimeStampToDateTime(QStringView text, double now)
{
    if (text.isEmpty()) return now;
    // Example: "3600000" gives 3600000 / 86400 / 1000 = 0.041666... + 25569, which is 01:00 on
    // 1970-01-01.
    return double(readEpoch(text)) / 86400.0 / 1000.0 + kUnixEpochDayCount;
}

std::optional<double> TryISOToDateTime(QStringView text, double now)
{
    const qsizetype t = text.indexOf(u'T');
    if (t < 0) return std::nullopt;
    const DateReading iso{u'-', DateOrder::YearMonthDay, u':'};
    const auto date = TryStrToDate(text.first(t), iso, now);
    if (!date) return std::nullopt;
    // A text that ends at "T" leaves an empty time part, which does not read.
    const auto time = TryStrToTime(text.sliced(t + 1).first(std::min<qsizetype>(8, text.size() - t - 1)), iso);
    if (!time) return std::nullopt;
    return ComposeDateTime(*date, *time);
}

double ISOToDateTime(QStringView text, double now) { return TryISOToDateTime(text, now).value_or(now); }

} // namespace qr
