/*
 * Converts between numbers and text. FloatToStr writes 15 significant digits in fixed notation
 * unless the decimal exponent is above 15 or below -3. It first tries two shortcuts: whole numbers
 * below 10^15 through std::to_chars, and short binary fractions through shortDecimalText.
 * TryStrToFloat trims blanks and rewrites the text for std::from_chars, telling overflow from
 * underflow, while the integer readers accumulate digits themselves with range checks. StrToFloat
 * and StrToInt throw a convert error where their Try forms return false.
 */
#include "text/NumberText.h"

#include "common/AppException.h"
#include "text/DecimalDigits.h"
#include "text/QuotedText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

namespace qr {

namespace {

// n / 10^j (extended::shortDecimal's digits, below 10^15, so its own
// 15-digit rounding) in the general format's fixed notation, written
// straight into the text; false when that format puts it in scientific
// notation (below 0.0001), which the full path writes.
bool shortDecimalText(bool negative, std::uint64_t n, int j, QString& text)
{
    char digits[24];
    const int length = int(std::to_chars(digits, digits + sizeof digits, n).ptr - digits);
    // exponent counts the digits before the point, as in DecimalDigits. n 285 with j 1 gives
    // length 3, exponent 2 and "28.5"; n 625 with j 4 gives exponent -1 and "0.0625".
    const int exponent = length - j; // below length, as j >= 1
    // Below -3 the general format uses scientific notation.
    if (exponent < -3) return false;
    // The exact length: "0.", -exponent zeros and the digits, or the digits plus one point; every
    // slot is written below.
    text = QString(qsizetype(negative) + (exponent <= 0 ? 2 - exponent + length : length + 1), Qt::Uninitialized);
    QChar* out = text.data();
    if (negative) *out++ = u'-';
    int k = 0;
    if (exponent <= 0) {
        *out++ = u'0';
        *out++ = u'.';
        for (int z = exponent; z < 0; ++z) *out++ = u'0';
    } else {
        for (; k < exponent; ++k) *out++ = QLatin1Char(digits[k]);
        *out++ = u'.';
    }
    for (; k < length; ++k) *out++ = QLatin1Char(digits[k]);
    return true;
}

template <typename T>
QString generalFormat(T value)
{
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Whole numbers of up to 15 digits are their own digits.
    if (std::fabs(value) < T(1e15)) {
        long long whole = 0;
        bool isWhole = false;
        if constexpr (std::is_same_v<T, long double>) {
            const long double m = std::fabs(value);
            // The nearest whole number is compared instead of casting; -0 gives "0" in both paths.
            isWhole = m == extended::nearestWhole(m);
            if (isWhole) whole = value < 0 ? -(long long)extended::wholeToUnsigned(m) : (long long)extended::wholeToUnsigned(m);
        } else {
            // The cast truncates, so the value is whole only if converting back gives it
            // unchanged: 2.5 becomes 2 and fails.
            whole = static_cast<long long>(value);
            isWhole = static_cast<T>(whole) == value;
        }
        if (isWhole) {
            char buf[24];
            const auto res = std::to_chars(buf, buf + sizeof buf, whole);
            return QString::fromLatin1(buf, qsizetype(res.ptr - buf));
        }
    }
    // Fractions with a power of two below them and few digits (2.5, 1.21875),
    // the usual results of scaling, skip the digit conversion.
    std::uint64_t shortDigits = 0;
    int shortDecimals = 0;
    // Widening a double to the extended type is exact, so doubles are tested on their own value.
    if (extended::shortDecimal(std::fabs(static_cast<long double>(value)), shortDigits, shortDecimals)) {
        QString text;
        if (shortDecimalText(value < 0, shortDigits, shortDecimals, text)) return text;
    }
    const DecimalDigits n = toDecimalDigits(value, 15);
    if (n.isZero()) return QStringLiteral("0");

    std::string out;
    if (n.negative) out.push_back('-');
    const int len = int(n.digits.size());
    // Digits "15" with exponent 17 give "1.5E16", and "1" with exponent -4 gives "1E-5". The
    // written exponent is one less because DecimalDigits puts the point before the first digit.
    if (n.exponent > 15 || n.exponent < -3) {
        out.push_back(n.digits[0]);
        if (len > 1) {
            out.push_back('.');
            out.append(n.digits, 1);
        }
        out.push_back('E');
        out.append(std::to_string(n.exponent - 1));
    } else if (n.exponent <= 0) {
        // Digits "123" with exponent -2 give "0.00123".
        out.append("0.");
        out.append(size_t(-n.exponent), '0');
        out.append(n.digits);
    } else if (len <= n.exponent) {
        // Reached when the 15-digit rounding removes a fraction: digits "12" with exponent 4 give
        // "1200".
        out.append(n.digits);
        out.append(size_t(n.exponent - len), '0');
    } else {
        // Digits "125" with exponent 2 give "12.5".
        out.append(n.digits, 0, size_t(n.exponent));
        out.push_back('.');
        out.append(n.digits, size_t(n.exponent));
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

} // namespace

QString FloatToStr(double value) { return generalFormat(value); }
QString FloatToStr(long double value) { return generalFormat(value); }

namespace {

bool isBlank(QChar c) { return c == QLatin1Char(' '); }

QStringView trimBlanks(QStringView t)
{
    qsizetype b = 0, e = t.size();
    while (b < e && isBlank(t[b])) ++b;
    while (e > b && isBlank(t[e - 1])) --e;
    return t.mid(b, e - b);
}

// Checks the number syntax and writes it in the form std::from_chars reads
// ("-12.5e3", "0" for a lone "."). `magnitude` is the decimal exponent of
// the first significant digit, to tell overflow from underflow.
bool normalise(QStringView t, std::string& out, long long& magnitude)
{
    qsizetype i = 0;
    const qsizetype n = t.size();
    out.clear();
    if (i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) {
        if (t[i] == QLatin1Char('-')) out.push_back('-');
        ++i;
    }
    bool mantissa = false;
    // firstDigit counts from the start of the integer digits. "0.005e2" has one integer digit and
    // its 5 at fraction position 2, so firstDigit is 3 and magnitude 1 - 3 + 2 = 0; "12.5e3" gives
    // magnitude 5.
    long long firstDigit = std::numeric_limits<long long>::min(); // position relative to the point
    long long intDigits = 0;
    std::string digits;
    while (i < n && t[i].unicode() >= '0' && t[i].unicode() <= '9') {
        digits.push_back(char(t[i].unicode()));
        if (t[i] != QLatin1Char('0') && firstDigit == std::numeric_limits<long long>::min()) firstDigit = intDigits;
        ++intDigits;
        ++i;
        mantissa = true;
    }
    std::string fraction;
    if (i < n && t[i] == QLatin1Char('.')) {
        ++i;
        mantissa = true;
        long long pos = 0;
        while (i < n && t[i].unicode() >= '0' && t[i].unicode() <= '9') {
            fraction.push_back(char(t[i].unicode()));
            if (t[i] != QLatin1Char('0') && firstDigit == std::numeric_limits<long long>::min())
                firstDigit = intDigits + pos;
            ++pos;
            ++i;
        }
    }
    // Either side of the point may be empty, so "5." and ".5" pass, but "e5" fails.
    if (!mantissa) return false;
    long long exponent = 0;
    bool expNegative = false;
    std::string expDigits;
    if (i < n && (t[i] == QLatin1Char('E') || t[i] == QLatin1Char('e'))) {
        ++i;
        if (i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) {
            expNegative = t[i] == QLatin1Char('-');
            ++i;
        }
        while (i < n && t[i].unicode() >= '0' && t[i].unicode() <= '9') {
            // Stopping near 10^9 keeps the accumulation from overflowing; so large an exponent
            // already fixes magnitude's sign.
            if (exponent < 1000000000) exponent = exponent * 10 + (t[i].unicode() - '0');
            expDigits.push_back(char(t[i].unicode()));
            ++i;
        }
    }
    if (i != n) return false;

    // A "+" is dropped and an empty integer part becomes "0"; from_chars does all rounding.
    out.append(digits.empty() ? std::string("0") : digits);
    if (!fraction.empty()) {
        out.push_back('.');
        out.append(fraction);
    }
    if (!expDigits.empty()) {
        out.push_back('e');
        if (expNegative) out.push_back('-');
        out.append(expDigits);
    }
    if (firstDigit == std::numeric_limits<long long>::min())
        magnitude = std::numeric_limits<long long>::min(); // zero
    else
        magnitude = intDigits - firstDigit + (expNegative ? -exponent : exponent);
    return true;
}

template <typename T>
bool readFloat(QStringView text, T& value)
{
    const QStringView t = trimBlanks(text);
    if (t.isEmpty()) return false;
    std::string s;
    long long magnitude = 0;
    if (!normalise(t, s, magnitude)) return false;
    T v{};
    const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
    // A positive magnitude means overflow, which fails; underflow becomes zero with the text's
    // sign.
    if (res.ec == std::errc::result_out_of_range) {
        if (magnitude > 0) return false; // beyond the type's range
        v = s[0] == '-' ? -T(0) : T(0);
    } else if (res.ec != std::errc() || res.ptr != s.data() + s.size()) {
        // Anything from_chars leaves unread also fails.
        return false;
    }
    value = v;
    return true;
}

template <typename T>
bool readInteger(QStringView text, T& value, bool allowHex)
{
    using U = std::make_unsigned_t<T>;
    // Only leading blanks are skipped: any character after the digits, a blank included, fails.
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    bool hex = false;
    // The sign comes before the hex prefix: "-$10" is -16.
    if (allowHex && i < n) {
        if (text[i] == QLatin1Char('$') || text[i] == QLatin1Char('x') || text[i] == QLatin1Char('X')) {
            hex = true;
            ++i;
        } else if (text[i] == QLatin1Char('0') && i + 1 < n
                   && (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
            hex = true;
            i += 2;
        }
    }
    if (i >= n) return false;
    U acc = 0;
    // A negative decimal may reach one past max: for int, "-2147483648" passes and "2147483648"
    // fails.
    const U limit = negative ? U(std::numeric_limits<T>::max()) + 1 : U(std::numeric_limits<T>::max());
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        if (hex) {
            // Hex ignores the sign's limit and takes any pattern up to the full width, so for int
            // "$FFFFFFFF" reads as -1.
            if (acc > (std::numeric_limits<U>::max() >> 4)) return false;
            acc = U(acc << 4) | U(d);
        } else {
            // acc * 10 + d stays within limit exactly when acc <= (limit - d) / 10. It is checked
            // before multiplying, so the unsigned arithmetic never wraps.
            if (acc > (limit - U(d)) / 10) return false;
            acc = U(acc * 10 + U(d));
        }
    }
    // Negating in the unsigned type reaches the type's minimum without signed overflow.
    value = negative ? T(U(0) - acc) : T(acc);
    return true;
}

} // namespace

bool TryStrToFloat(QStringView text, double& value) { return readFloat(text, value); }
bool TryStrToFloat(QStringView text, long double& value) { return readFloat(text, value); }

double StrToFloat(QStringView text)
{
    double v = 0;
    if (!TryStrToFloat(text, v))
        throw convertError(QStringLiteral("'%1' is not a valid floating point value").arg(quotedText(text)));
    return v;
}

bool TryStrToInt64(QStringView text, qint64& value) { return readInteger(text, value, true); }
bool TryStrToInt(QStringView text, int& value) { return readInteger(text, value, true); }
// Decimal digits only, with no hexadecimal prefixes.
bool TryDecimalToInt64(QStringView text, qint64& value) { return readInteger(text, value, false); }

int StrToInt(QStringView text)
{
    int v = 0;
    if (!TryStrToInt(text, v)) throw convertError(QStringLiteral("'%1' is not a valid integer value").arg(quotedText(text)));
    return v;
}

} // namespace qr
