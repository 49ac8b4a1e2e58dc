/*
 * Parses SUBSCRIBE and UNSUBSCRIBE through one routine. The two differ only in packet type and in
 * whether a QoS byte follows each filter.
 */
#include "links/mqtt/Subscribe.h"

namespace qr::mqtt {

namespace {

std::optional<SubscribeFields> readFilters(const Packet& p, PacketType type, bool withQos)
{
    // Both packets carry the fixed flag bits 0010, and any other value rejects the packet.
    if (p.type() != type || p.flags() != 0x02) return std::nullopt;
    PacketReader r(p.body);
    SubscribeFields f;
    if (!r.u16(f.packetId)) return std::nullopt;
    while (!r.atEnd()) {
        QByteArray filter;
        TopicFilter t;
        if (!r.string(filter)) return std::nullopt;
        t.filter = QString::fromUtf8(filter);
        if (withQos) {
            quint8 qos = 0;
            // A missing QoS byte or a value above 2 rejects the whole packet, not just that
            // filter.
            if (!r.u8(qos) || qos > 2) return std::nullopt;
            t.qos = qos;
        }
        f.filters.push_back(std::move(t));
    }
    if (f.filters.empty()) return std::nullopt;
    return f;
}

} // namespace

std::optional<SubscribeFields> readSubscribe(const Packet& p) { return readFilters(p, PacketType::Subscribe, true); }

std::optional<SubscribeFields> readUnsubscribe(const Packet& p) { return readFilters(p, PacketType::Unsubscribe, false); }

} // namespace qr::mqtt
