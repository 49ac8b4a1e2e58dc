// UNSUBSCRIBE: the filters are given up; a variable stays with the session
// while another filter it holds still matches it. Answered with UNSUBACK.
#include "links/BuiltInBroker.h"
#include "links/broker/FilterMatch.h"
#include "links/mqtt/Acks.h"
#include "links/mqtt/Subscribe.h"

namespace qr {

using broker::BrokerSession;
using broker::BrokerSubscription;

// Each listed filter is released first; the records are rebuilt only when at least one of them was
// really held, and a filter the session never held changes nothing but is still acknowledged.
void BuiltInBroker::handleUnsubscribe(BrokerSession& s, const mqtt::Packet& p)
{
    s.row.messageType = 10;
    const std::optional<mqtt::SubscribeFields> f = mqtt::readUnsubscribe(p);
    if (!f) return closeSession(s, QStringLiteral("a malformed UNSUBSCRIBE"));
    if (f->packetId == 0) return closeSession(s, QStringLiteral("an UNSUBSCRIBE with packet identifier 0"));
    // This shares the one-second count with SUBSCRIBE; when it closes the session, no UNSUBACK is
    // sent.
    if (subscribeFlood(s)) return;
    std::vector<QString> removed;
    for (const mqtt::TopicFilter& t : f->filters) {
        if (s.filters.release(t.filter)) removed.push_back(t.filter);
    }
    if (!removed.empty()) {
        std::vector<BrokerSubscription> kept;
        kept.reserve(s.records.size());
        for (BrokerSubscription& rec : s.records) {
            const broker::CatalogVariable* v = m_catalog.find(rec.name);
            // A record whose name is no longer in the catalog is dropped.
            if (!v) continue;
            // A removed filter concerns a record when it matches either the variable's publish
            // name or its name.
            const auto matches = [&](const QString& filter) {
                return broker::topicMatches(filter, v->topic) || (!v->notes.isEmpty() && broker::topicMatches(filter, v->notes));
            };
            if (std::none_of(removed.begin(), removed.end(), matches)) {
                kept.push_back(std::move(rec));
                continue;
            }
            // still held through another filter?
            const broker::HeldMatch held = s.filters.match(*v);
            if (!held.any) continue;
            rec.qos = held.qos;
            // The record's naming follows the filters that still hold it: if the publish-name
            // filter went and only a name filter remains, byTopic is false, so nameMatch turns
            // true and resolve switches the topic to the name.
            if (rec.nameMatch == held.byTopic) {
                rec.nameMatch = !held.byTopic;
                resolve(rec);
            }
            kept.push_back(std::move(rec));
        }
        s.records = std::move(kept);
        // Dropping records shifts the positions of the ones after them, so the index map is
        // rebuilt from the kept order.
        s.recordOf.clear();
        for (int i = 0; i < int(s.records.size()); ++i) s.recordOf.insert(s.records[size_t(i)].variableIndex, i);
    }
    write(s, mqtt::writeUnsuback(f->packetId));
}

} // namespace qr
