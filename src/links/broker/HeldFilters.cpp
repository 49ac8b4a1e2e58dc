#include "links/broker/HeldFilters.h"

#include "links/broker/FilterMatch.h"

namespace qr::broker {

HeldMatch heldMatch(const std::vector<HeldFilter>& filters, const CatalogVariable& v)
{
    HeldMatch m;
    for (const HeldFilter& h : filters) {
        const bool topic = topicMatches(h.filter, v.topic);
        const bool name = !topic && !v.notes.isEmpty() && topicMatches(h.filter, v.notes);
        if (!topic && !name) continue;
        m.byTopic = m.byTopic || topic;
        m.qos = m.any ? std::max(m.qos, h.qos) : h.qos;
        m.any = true;
    }
    return m;
}

} // namespace qr::broker
