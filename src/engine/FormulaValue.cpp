/*
 * Turns formula value texts into numbers, integers and truth values, and back. readNumber first
 * tries a short digits-only path, then makes an ASCII copy of the text and tries exactQuick's
 * single scaling by a power of ten, and only then std::from_chars, judging out-of-range results by
 * decimal magnitude. readInteger raises the conversion error, while readNumber and readBoolean
 * return false on a bad text. The result texts are built once and shared by reference.
 */
#include "engine/FormulaValue.h"

#include "common/AppException.h"
#include "engine/ArithmeticErrors.h"
#include "text/DecimalDigits.h"
#include "text/NumberText.h"
#include "text/QuotedText.h"

#include <QVarLengthArray>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace qr::formula {

namespace {
// Only the ASCII digits count, so any other Unicode digit ends the number.
inline bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Reads the common short numbers without the library conversion: up to 18
// digits and a power of ten that is exact in extended precision, so the one
// multiplication or division rounds exactly as the full conversion would.
bool exactQuick(const QVarLengthArray<char, 64>& buf, long long exponent, long double& value)
{
    const auto& powers = ExactPowersOfTen;
    quint64 mantissa = 0;
    int digits = 0;
    // scale starts at the decimal exponent and drops by one for each fraction digit, so the value
    // is mantissa times ten to the scale: "-23.5e2" gives mantissa 235 and scale 2-1=1, which is
    // 2350 with the sign.
    long long scale = exponent;
    bool fraction = false;
    qsizetype i = 0;
    const bool negative = buf[0] == '-';
    if (negative) ++i;
    for (; i < buf.size() && buf[i] != 'e'; ++i) {
        const char c = buf[i];
        if (c == '.') {
            fraction = true;
            continue;
        }
        // Leading zeros of the integer part leave scale alone, but after the point each one still
        // shifts it, so "0.05" gives mantissa 5 and scale -2.
        if (mantissa == 0 && c == '0') { // leading zeros carry no digit
            if (fraction) --scale;
            continue;
        }
        if (++digits > 18) return false;
        mantissa = mantissa * 10 + quint64(c - '0');
        if (fraction) --scale;
    }
    // A scale outside the indices of the powers table hands over to the full conversion; this also
    // covers an exponent capped by readNumber.
    if (scale < -27 || scale > 27) return false;
    long double v = static_cast<long double>(mantissa);
    v = scale < 0 ? v / powers[size_t(-scale)] : v * powers[size_t(scale)];
    value = negative ? -v : v;
    return true;
}
} // namespace

bool readNumber(QStringView text, long double& value)
{
    const qsizetype n = text.size();
    // The common case first: a whole number or a plain decimal fraction of up
    // to 17 digits ("20", "-23.5"). The whole number is exact as it is; the
    // fraction is one division by an exact power of ten, which rounds as the
    // full conversion does (as exactQuick below).
    if (n > 0 && n <= 18) {
        quint64 digits = 0;
        qsizetype k = text[0] == u'-' ? 1 : 0;
        const qsizetype first = k;
        qsizetype point = -1;
        for (; k < n; ++k) {
            if (isDigit(text[k])) digits = digits * 10 + quint64(text[k].unicode() - u'0');
            else if (text[k] == u'.' && point < 0) point = k;
            else break;
        }
        // The characters after the sign must outnumber the point, so "-" and "." fall through to
        // the full reading, which gives "." the value 0.
        if (k == n && n - first > (point < 0 ? 0 : 1)) { // at least one digit
            long double v = static_cast<long double>(digits);
            // The divisor's index is the count of fraction digits: "-23.5" gives 235 divided by
            // the power at index 1.
            if (point >= 0) v /= ExactPowersOfTen[size_t(n - 1 - point)];
            value = text[0] == u'-' ? -v : v;
            return true;
        }
    }
    qsizetype i = 0;
    while (i < n && text[i] == u' ') ++i;

    // ASCII copy of the number for the locale-independent conversion
    QVarLengthArray<char, 64> buf;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        if (text[i] == u'-') buf.append('-');
        ++i;
    }
    bool mantissaRead = false;
    // These two give the decimal magnitude that is used when from_chars reports a result out of
    // range.
    qsizetype intDigits = 0;    // significant digits before the point
    qsizetype leadingFraction = 0; // zeros after the point before the first significant digit
    bool significantSeen = false;
    while (i < n && isDigit(text[i])) {
        const char d = char(text[i].unicode());
        if (d != '0') significantSeen = true;
        if (significantSeen) ++intDigits;
        buf.append(d);
        ++i;
        mantissaRead = true;
    }
    bool digitRead = mantissaRead;
    if (i < n && text[i] == u'.') {
        buf.append('.');
        ++i;
        mantissaRead = true;
        while (i < n && isDigit(text[i])) {
            const char d = char(text[i].unicode());
            if (d != '0') significantSeen = true;
            else if (!significantSeen) ++leadingFraction;
            buf.append(d);
            ++i;
            digitRead = true;
        }
    }
    if (!mantissaRead) return false;

    long long exponent = 0;
    bool exponentNegative = false;
    qsizetype exponentStart = -1;
    if (i < n && (text[i] == u'E' || text[i] == u'e')) {
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-')) {
            exponentNegative = text[i] == u'-';
            ++i;
        }
        exponentStart = i;
        while (i < n && isDigit(text[i])) {
            // Digits past the cap are still consumed, and the ASCII copy below takes the
            // exponent's full digits from the text.
            if (exponent < 1000000000LL) exponent = exponent * 10 + (text[i].unicode() - u'0');
            ++i;
        }
    }
    while (i < n && text[i] == u' ') ++i;
    if (i != n) return false;

    // The exponent has no effect here: "0E99999" gives 0, and "-." keeps its "-" in buf and gives
    // negative zero.
    if (!digitRead || !significantSeen) { // "." alone, or only zeros
        value = (!buf.isEmpty() && buf[0] == '-') ? -0.0L : 0.0L;
        return true;
    }
    // Only a nonzero exponent is copied, so the copy never ends in a bare "e".
    if (exponentStart >= 0 && exponent != 0) {
        buf.append('e');
        if (exponentNegative) buf.append('-');
        for (qsizetype k = exponentStart; k < n && isDigit(text[k]); ++k) buf.append(char(text[k].unicode()));
    }
    long double v = 0;
    if (exactQuick(buf, exponentNegative ? -exponent : exponent, v)) {
        value = v;
        return true;
    }
    const auto [ptr, ec] = std::from_chars(buf.data(), buf.data() + buf.size(), v);
    // e is the power of ten of the leading digit plus one: "5E5000" gives 5001, which is no
    // number, while "0.001E-5000" gives -5000-2 and reads as 0.
    if (ec == std::errc::result_out_of_range) {
        // decimal magnitude decides: too large is no number, too small is 0
        const long long e = (exponentNegative ? -exponent : exponent)
            + (intDigits > 0 ? intDigits : -leadingFraction);
        if (e > 0) return false;
        value = (buf[0] == '-') ? -0.0L : 0.0L;
        return true;
    }
    if (ec != std::errc() || ptr != buf.data() + buf.size()) return false;
    value = v;
    return true;
}

int readInteger(QStringView text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text[i] == u' ') ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    const qsizetype digitsStart = i;
    qint64 v = 0;
    for (; i < n && isDigit(text[i]); ++i) {
        v = v * 10 + (text[i].unicode() - u'0');
        // Stopping just past INT_MAX+1 keeps v from overflowing on long digit strings; the unread
        // digits then leave i short of n, which raises the error.
        if (v > qint64(std::numeric_limits<int>::max()) + 1) break;
    }
    // INT_MIN passes, because "-2147483648" reads v as 2147483648, which the loop still allows;
    // trailing blanks do not pass.
    const qint64 signedValue = negative ? -v : v;
    if (i == digitsStart || i != n || signedValue < std::numeric_limits<int>::min()
        || signedValue > std::numeric_limits<int>::max())
        throw convertError(QStringLiteral("'%1' is not a valid integer value").arg(quotedText(text)));
    return int(signedValue);
}

bool readBoolean(QStringView text, bool& truth)
{
    // Only the ASCII letters of text are folded; upper already holds upper-case letters.
    auto equalsUpper = [text](QStringView upper) {
        if (text.size() != upper.size()) return false;
        for (qsizetype i = 0; i < text.size(); ++i) {
            char16_t c = text[i].unicode();
            if (c >= u'a' && c <= u'z') c = char16_t(c - (u'a' - u'A'));
            if (c != upper[i].unicode()) return false;
        }
        return true;
    };
    if (equalsUpper(u"TRUE")) {
        truth = true;
        return true;
    }
    if (equalsUpper(u"FALSE")) {
        truth = false;
        return true;
    }
    return false;
}

QString formatNumber(long double value)
{
    // Both infinities and NaN count as overflow.
    if (!std::isfinite(value)) throw overflowError();
    return FloatToStr(value);
}

const QString& zeroText()
{
    // A function-local static is built on the first call and lives until exit, so the returned
    // reference never dangles.
    static const QString zero = QStringLiteral("0");
    return zero;
}

const QString& trueText()
{
    static const QString t = QStringLiteral("TRUE");
    return t;
}

const QString& falseText()
{
    static const QString f = QStringLiteral("FALSE");
    return f;
}

} // namespace qr::formula
