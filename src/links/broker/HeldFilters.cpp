/*
 * Holds a session's filters in two stores: exact filters in a hash keyed by their text, wildcard
 * filters in a vector that is searched in order; hasWildcard picks the store for holds, hold and
 * release, and match consults both for one variable.
 */
#include "links/broker/HeldFilters.h"

#include "links/broker/FilterMatch.h"

#include <algorithm>

namespace qr::broker {

bool hasWildcard(const QString& filter)
{
    return filter.contains(QLatin1Char('+')) || filter.contains(QLatin1Char('#'));
}

std::vector<HeldFilters::Wildcard>::const_iterator HeldFilters::wildcard(const QString& filter) const
{
    // The filter text is compared exactly and case-sensitively.
    return std::find_if(m_wildcards.begin(), m_wildcards.end(), [&](const Wildcard& w) { return w.filter == filter; });
}

bool HeldFilters::holds(const QString& filter) const
{
    if (!hasWildcard(filter)) return m_exact.contains(filter);
    return wildcard(filter) != m_wildcards.end();
}

void HeldFilters::hold(const QString& filter, int qos)
{
    if (!hasWildcard(filter)) {
        m_exact.insert(filter, qos);
        return;
    }
    const auto it = wildcard(filter);
    // A new wildcard filter is appended, while a filter held already keeps its place and only
    // takes the new QoS.
    if (it == m_wildcards.end()) m_wildcards.push_back({filter, qos});
    else m_wildcards[size_t(it - m_wildcards.begin())].qos = qos;
}

bool HeldFilters::release(const QString& filter)
{
    // QHash::remove returns how many entries went, so zero means the filter was not held.
    if (!hasWildcard(filter)) return m_exact.remove(filter) > 0;
    const auto it = wildcard(filter);
    if (it == m_wildcards.end()) return false;
    m_wildcards.erase(it);
    return true;
}

HeldMatch HeldFilters::match(const CatalogVariable& v) const
{
    HeldMatch m;
    // byTopic stays true once any match is by publish name, and qos keeps the highest. For
    // example, a name match at QoS 1 and a publish-name match at QoS 0 give any, byTopic and qos
    // 1.
    const auto take = [&](bool byTopic, int qos) {
        m.byTopic = m.byTopic || byTopic;
        m.qos = m.any ? std::max(m.qos, qos) : qos;
        m.any = true;
    };
    // a filter without wildcards matches a name exactly when it is that name
    if (const auto it = m_exact.constFind(v.topic); it != m_exact.constEnd()) take(true, *it);
    // When the name equals the publish name, the lookup above has already counted it as a
    // publish-name match.
    if (!v.notes.isEmpty() && v.notes != v.topic)
        if (const auto it = m_exact.constFind(v.notes); it != m_exact.constEnd()) take(false, *it);
    for (const Wildcard& w : m_wildcards) {
        const bool topic = topicMatches(w.filter, v.topic);
        // A wildcard filter that matches both names is taken once, as a publish-name match.
        const bool name = !topic && !v.notes.isEmpty() && topicMatches(w.filter, v.notes);
        if (topic || name) take(topic, w.qos);
    }
    return m;
}

} // namespace qr::broker
