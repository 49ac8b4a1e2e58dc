/*
 * Keeps the last refused value per topic, in first-refusal order, with a hash from topic to vector
 * position for lookups.
 */
#include "links/mqtt/RefusedPublishes.h"

#include <utility>

namespace qr::mqtt {

void RefusedPublishes::keep(Entry e)
{
    e.topic = e.topic.trimmed();
    if (e.topic.isEmpty()) return;
    if (const auto it = m_index.constFind(e.topic); it != m_index.constEnd()) {
        // A repeated topic keeps its first position and takes the newer entry.
        m_entries[*it] = std::move(e);
        return;
    }
    m_index.insert(e.topic, m_entries.size());
    m_entries.push_back(std::move(e));
}

void RefusedPublishes::forget(const QString& topic)
{
    const auto it = m_index.constFind(topic.trimmed());
    if (it == m_index.constEnd()) return;
    const size_t at = *it;
    m_entries.erase(m_entries.begin() + qsizetype(at));
    // Erasing shifts every later entry, so the index is rebuilt from scratch.
    m_index.clear();
    for (size_t i = 0; i < m_entries.size(); ++i) m_index.insert(m_entries[i].topic, i);
}

std::vector<RefusedPublishes::Entry> RefusedPublishes::take()
{
    m_index.clear();
    return std::exchange(m_entries, {});
}

} // namespace qr::mqtt
