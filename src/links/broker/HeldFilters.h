#pragma once
// The topic filters one session holds, with the QoS each was subscribed
// with, and what they say about one variable: whether any matches it,
// whether one matches its publish name (which then names its pushes), and
// the highest QoS among those that match. A filter without wildcards
// matches only the very same name, so those are looked up by name; only the
// filters with "+" or "#" are tried one by one.
#include "links/broker/VariableCatalog.h"

#include <QHash>
#include <QString>
#include <optional>
#include <vector>

namespace qr::broker {

struct HeldMatch {
    bool any = false;
    bool byTopic = false;
    int qos = 0;
};

class HeldFilters {
public:
    int size() const { return int(m_exact.size() + m_wildcards.size()); }
    bool holds(const QString& filter) const;
    // Holds the filter with that QoS (a filter held already takes the new QoS).
    void hold(const QString& filter, int qos);
    // False when the filter was not held.
    bool release(const QString& filter);

    HeldMatch match(const CatalogVariable& v) const;

private:
    struct Wildcard {
        QString filter;
        int qos = 0;
    };
    std::vector<Wildcard>::const_iterator wildcard(const QString& filter) const;

    QHash<QString, int> m_exact; // filter -> QoS
    std::vector<Wildcard> m_wildcards;
};

// True when the filter holds "+" or "#".
bool hasWildcard(const QString& filter);

} // namespace qr::broker
