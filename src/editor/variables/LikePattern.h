#pragma once
// Typed filter text as a bound LIKE pattern: "%" and "_" (and the escape
// character itself) match only themselves. Use with "LIKE ? ESCAPE '\'".
#include <QString>

namespace qr {

inline QString likePrefix(const QString& text)
{
    QString out;
    out.reserve(text.size() + 4);
    for (QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_')) out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('%');
}

} // namespace qr
