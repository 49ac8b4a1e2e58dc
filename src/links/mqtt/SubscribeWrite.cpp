/*
 * Writes SUBSCRIBE and UNSUBSCRIBE as the packet identifier, then each filter as a length-prefixed
 * string, with the flag bits 0010.
 */
#include "links/mqtt/Subscribe.h"

namespace qr::mqtt {

QByteArray writeSubscribe(const SubscribeFields& f)
{
    PacketWriter w;
    w.u16(f.packetId);
    for (const TopicFilter& t : f.filters)
        w.string(utf8Field(t.filter)).u8(quint8(t.qos >= 0 && t.qos <= 2 ? t.qos : 0));
    return w.finish(fixedHeader(PacketType::Subscribe, 0x02));
}

QByteArray writeUnsubscribe(const SubscribeFields& f)
{
    PacketWriter w;
    w.u16(f.packetId);
    for (const TopicFilter& t : f.filters) w.string(utf8Field(t.filter));
    return w.finish(fixedHeader(PacketType::Unsubscribe, 0x02));
}

} // namespace qr::mqtt
