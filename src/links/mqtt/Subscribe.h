#pragma once
// SUBSCRIBE and UNSUBSCRIBE: written by the client, read by the built-in
// broker.
#include "links/mqtt/MqttBytes.h"

#include <optional>
#include <vector>

namespace qr::mqtt {

struct TopicFilter {
    QString filter;
    int qos = 0; // requested QoS (SUBSCRIBE only)
};

struct SubscribeFields {
    quint16 packetId = 0;
    std::vector<TopicFilter> filters;
};

// Filters are trimmed; a requested QoS outside 0..2 is written as 0.
QByteArray writeSubscribe(const SubscribeFields& f);
inline QByteArray writeSubscribe(quint16 packetId, const QString& filter, int qos)
{
    return writeSubscribe({packetId, {{filter, qos}}});
}
// Nothing when the packet is truncated, its flags are not 0010, it holds no
// filter or a requested QoS is above 2.
std::optional<SubscribeFields> readSubscribe(const Packet& p);

QByteArray writeUnsubscribe(const SubscribeFields& f);
// Nothing when the packet is truncated, its flags are not 0010 or it holds no filter.
std::optional<SubscribeFields> readUnsubscribe(const Packet& p);

} // namespace qr::mqtt
