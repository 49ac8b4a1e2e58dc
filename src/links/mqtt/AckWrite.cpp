/*
 * Builds an acknowledgement as fixed header, remaining length 2 and big-endian identifier; PUBACK
 * 5 gives 40 02 00 05.
 */
#include "links/mqtt/Acks.h"

namespace qr::mqtt {

QByteArray writeAck(PacketType type, quint16 packetId)
{
    const quint8 flags = type == PacketType::Pubrel ? 0x02 : 0x00;
    return PacketWriter().u16(packetId).finish(fixedHeader(type, flags));
}

} // namespace qr::mqtt
