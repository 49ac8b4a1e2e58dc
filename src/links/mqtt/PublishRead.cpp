/*
 * Decodes a PUBLISH packet into PublishFields, rejecting other packet types and QoS 3.
 */
#include "links/mqtt/Publish.h"

namespace qr::mqtt {

std::optional<PublishFields> readPublish(const Packet& p)
{
    if (p.type() != PacketType::Publish) return std::nullopt;
    PublishFields f;
    f.dup = p.flags() & 0x08;
    f.qos = (p.flags() >> 1) & 0x03;
    f.retain = p.flags() & 0x01;
    if (f.qos == 3) return std::nullopt;
    PacketReader r(p.body);
    QByteArray topic;
    if (!r.string(topic)) return std::nullopt;
    f.topic = QString::fromUtf8(topic);
    // The identifier is present only for QoS 1 and 2. Whatever follows is the payload, possibly
    // empty.
    if (f.qos > 0 && !r.u16(f.packetId)) return std::nullopt;
    f.payload = r.rest();
    return f;
}

} // namespace qr::mqtt
