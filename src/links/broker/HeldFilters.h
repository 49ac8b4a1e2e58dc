#pragma once
// What the filters a session holds say about one variable: whether any
// matches it, whether one matches its publish name (which then names its
// pushes), and the highest QoS among those that match.
#include "links/broker/BrokerSession.h"
#include "links/broker/VariableCatalog.h"

namespace qr::broker {

struct HeldMatch {
    bool any = false;
    bool byTopic = false;
    int qos = 0;
};

HeldMatch heldMatch(const std::vector<HeldFilter>& filters, const CatalogVariable& v);

} // namespace qr::broker
