// SUBSCRIBE: every filter of the packet is matched against the variables'
// publish names and names; a session receives each variable once, under its
// publish name when that matched, else under its name. A filter the session
// already holds is replaced (its QoS included).
#include "links/BuiltInBroker.h"
#include "links/broker/FilterMatch.h"
#include "links/mqtt/Suback.h"
#include "links/mqtt/Subscribe.h"
#include "platform/Clock.h"
#include "registry/CaselessName.h"
#include "registry/VariableRegistry.h"

namespace qr {

using broker::BrokerSession;
using broker::BrokerSubscription;

void BuiltInBroker::handleSubscribe(BrokerSession& s, const mqtt::Packet& p)
{
    s.row.messageType = 8;
    const std::optional<mqtt::SubscribeFields> f = mqtt::readSubscribe(p);
    if (!f) return closeSession(s, QStringLiteral("a malformed SUBSCRIBE"));
    if (f->packetId == 0) return closeSession(s, QStringLiteral("a SUBSCRIBE with packet identifier 0"));
    if (subscribeFlood(s)) return;
    mqtt::SubackFields ack{f->packetId, {}};
    for (const mqtt::TopicFilter& t : f->filters) {
        if (!broker::validTopicFilter(t.filter)) {
            ack.returnCodes.push_back(0x80); // an empty or broken filter is never subscribed
            continue;
        }
        if (!s.filters.holds(t.filter) && s.filters.size() >= m_limits.maxFilters)
            return closeSession(s, QStringLiteral("more than %1 topic filters").arg(m_limits.maxFilters));
        s.filters.hold(t.filter, t.qos);
        matchFilter(s, t.filter);
        ack.returnCodes.push_back(quint8(t.qos));
    }
    write(s, mqtt::writeSuback(ack));
}

// Every SUBSCRIBE and UNSUBSCRIBE costs work for each variable it matches,
// so a session that sends them faster than any client needs is closed (a
// client that subscribes its names one packet each sends a few hundred at
// once); true when it was.
bool BuiltInBroker::subscribeFlood(BrokerSession& s)
{
    const qint64 now = Clock::instance().monotonicMs();
    if (now - s.subscribeWindowMs >= 1000) {
        s.subscribeWindowMs = now;
        s.subscribeCount = 0;
    }
    if (++s.subscribeCount <= m_limits.maxSubscribesPerSecond) return false;
    closeSession(s, QStringLiteral("more than %1 SUBSCRIBE and UNSUBSCRIBE packets in a second").arg(m_limits.maxSubscribesPerSecond));
    return true;
}

// Adds the variables the filter matches to the session, in the order of
// their names; each matched variable is sent once more at the next tick, as
// a new subscription receives the current values.
void BuiltInBroker::matchFilter(BrokerSession& s, const QString& filter)
{
    if (!m_host.registry) return;
    const VariableRegistry& r = *m_host.registry;
    // the catalog's index gives the rows the filter matches, in catalog order
    for (const int row : m_catalog.matching(filter)) {
        const broker::CatalogVariable& v = m_catalog.variables()[size_t(row)];
        const int index = r.indexOf(v.notes);
        if (index < 0) continue;
        // every filter the session holds counts: the publish name wins over
        // the name, the highest QoS wins
        const broker::HeldMatch held = s.filters.match(v);
        const auto known = s.recordOf.constFind(index);
        if (known != s.recordOf.constEnd()) {
            BrokerSubscription& rec = s.records[size_t(*known)];
            rec.sent = false;
            rec.qos = held.qos;
            if (rec.nameMatch == held.byTopic) {
                rec.nameMatch = !held.byTopic;
                resolve(rec);
            }
            continue;
        }
        BrokerSubscription rec;
        rec.variableIndex = index;
        rec.nameMatch = !held.byTopic;
        rec.qos = held.qos;
        resolve(rec);
        s.recordOf.insert(index, int(s.records.size()));
        s.records.push_back(std::move(rec));
    }
}

// Ties the record to its variable's entry and works out its topic; false
// when the variable has no entry any more (the registry was rebuilt without
// it).
bool BuiltInBroker::resolve(BrokerSubscription& rec) const
{
    const VariableRegistry& r = *m_host.registry;
    if (rec.variableIndex < 0 || rec.variableIndex >= r.CurrentValues.count() ||
        (!rec.name.isNull() && !sameName(r.CurrentValues.entry(rec.variableIndex).name, rec.name))) {
        rec.variableIndex = rec.name.isNull() ? -1 : r.indexOf(rec.name);
        if (rec.variableIndex < 0) return false;
    }
    rec.name = r.CurrentValues.entry(rec.variableIndex).name;
    QString topic = rec.name;
    if (!rec.nameMatch) {
        const int e = r.TopicNameList.indexOfName(rec.name);
        if (e >= 0 && !r.IsiTopicName(e).trimmed().isEmpty()) topic = r.IsiTopicName(e).trimmed();
    }
    rec.topicText = topic.trimmed();
    rec.topic = rec.topicText.toUtf8();
    const int format = r.FormatList.indexOfName(rec.topicText);
    rec.shaped = (format >= 0 && !r.IsiFormat(format).trimmed().isEmpty()) || r.EncryptorList.indexOfName(rec.topicText) >= 0;
    return true;
}

} // namespace qr
