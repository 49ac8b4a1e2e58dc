/*
 * Writes and reads numbers as text. FloatToStr keeps 15 significant digits and picks fixed or
 * exponent form from the rounded exponent. TryStrToFloat accepts only digits, signs, '.' and e/E,
 * and requires the whole text to be read.
 */
#include "shell/helpers/NumberText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qr {

QString FloatToStr(double value)
{
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (value == 0) return QStringLiteral("0");
    char buf[40];
    // %.14e also rounds to 15 significant digits, so the exponent is read after rounding; for
    // example, 999999999999999.9 becomes 1.00000000000000e+15 and goes to the exponent form.
    std::snprintf(buf, sizeof buf, "%.14e", value);
    // buf: d.dddddddddddddde+XX ; exponent decides fixed or scientific
    int exp = std::atoi(std::strchr(buf, 'e') + 1);
    if (exp >= 15 || exp < -5) {
        std::snprintf(buf, sizeof buf, "%.15G", value);
        QString s = QString::fromLatin1(buf);
        // %G writes E+20 / E-07; the general format writes E20 / E-7
        int e = s.indexOf(QLatin1Char('E'));
        // For example, 1.5e-7 prints "1.5E-07": the mantissa is "1.5" and the exponent "-07" loses
        // its sign and leading zero, giving "1.5E-7".
        QString mant = s.left(e), ex = s.mid(e + 1);
        bool neg = ex.startsWith(QLatin1Char('-'));
        ex.remove(0, 1);
        while (ex.size() > 1 && ex.startsWith(QLatin1Char('0'))) ex.remove(0, 1);
        return mant + QLatin1Char('E') + (neg ? QStringLiteral("-") : QString()) + ex;
    }
    std::snprintf(buf, sizeof buf, "%.15G", value);
    return QString::fromLatin1(buf);
}

bool TryStrToFloat(const QString& text, double& value)
{
    const QByteArray s = text.trimmed().toLatin1();
    if (s.isEmpty()) return false;
    // The filter turns away forms such as hex, inf and nan that strtod would read.
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return false;
    char* end = nullptr;
    double v = std::strtod(s.constData(), &end);
    // Characters left unread make the text no number; for example, "1.2.3" stops at the second
    // '.'.
    if (end != s.constData() + s.size()) return false;
    value = v;
    return true;
}

} // namespace qr
