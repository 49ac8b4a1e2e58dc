/*
 * Escapes text for a JSON string. It returns the input itself when no character needs escaping,
 * and otherwise builds an escaped copy character by character.
 */
#include "text/JsonText.h"

#include <algorithm>

namespace qr {

QString jsonEscaped(const QString& text)
{
    // most values need nothing escaped: they are shared, not copied
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c == u'"' || c == u'\\'; }))
        return text;
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20) out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
            else out += c;
        }
    }
    return out;
}

} // namespace qr
