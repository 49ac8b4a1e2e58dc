/*
 * Checks and matches MQTT topic filters one level at a time, moving through string views from
 * slash to slash without copying.
 */
#include "links/broker/FilterMatch.h"

#include <QString>

namespace qr::broker {

bool validTopicFilter(QStringView filter)
{
    if (filter.isEmpty()) return false;
    qsizetype start = 0;
    while (true) {
        const qsizetype slash = filter.indexOf(QLatin1Char('/'), start);
        const QStringView level = filter.mid(start, slash < 0 ? -1 : slash - start);
        // "#" passes only as a whole level with no slash after it: "a/#" is valid, "a/#/b" and
        // "a#" are not.
        if (level.contains(QLatin1Char('#')) && (level.size() != 1 || slash >= 0)) return false;
        if (level.contains(QLatin1Char('+')) && level.size() != 1) return false;
        if (slash < 0) return true;
        start = slash + 1;
    }
}

bool topicMatches(QStringView filter, QStringView topic)
{
    if (topic.startsWith(QLatin1Char('$')) && (filter.startsWith(QLatin1Char('+')) || filter.startsWith(QLatin1Char('#'))))
        return false;
    qsizetype f = 0, t = 0;
    while (true) {
        const qsizetype fSlash = filter.indexOf(QLatin1Char('/'), f);
        const QStringView fLevel = filter.mid(f, fSlash < 0 ? -1 : fSlash - f);
        if (fLevel == QLatin1String("#")) return true; // the rest, the parent level included
        const qsizetype tSlash = topic.indexOf(QLatin1Char('/'), t);
        const QStringView tLevel = topic.mid(t, tSlash < 0 ? -1 : tSlash - t);
        // "+" accepts any single level, including an empty one: "a/+" matches "a/".
        if (fLevel != QLatin1String("+") && fLevel != tLevel) return false;
        // When the filter ends, the topic must end too: "a/b" does not match "a/b/c".
        if (fSlash < 0) return tSlash < 0;
        f = fSlash + 1;
        if (tSlash < 0) {
            // "a/#" also matches "a"; anything else needs more topic levels
            return filter.mid(f) == QLatin1String("#");
        }
        t = tSlash + 1;
    }
}

} // namespace qr::broker
