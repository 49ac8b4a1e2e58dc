/*
 * Turns the search text into a WHERE condition with a bound LIKE prefix, putting a backslash
 * before each of the pattern's special characters.
 */
#include "links/pages/TopicSearch.h"

namespace qr {

QString likePrefixPattern(const QString& prefix)
{
    QString out;
    out.reserve(prefix.size() + 2);
    for (const QChar c : prefix) {
        // Example: 5_% gives 5\_\%%.
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_')) out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('%');
}

TopicSearch topicSearch(const QString& text)
{
    if (text.isEmpty() || text.startsWith(QLatin1Char('%'))) return {QStringLiteral("TopicName > ''"), {}};
    return {QStringLiteral("TopicName LIKE ? ESCAPE '\\'"), {likePrefixPattern(text)}};
}

} // namespace qr
