/*
 * Reads the leading big-endian identifier of an acknowledgement body, without checking the packet
 * type.
 */
#include "links/mqtt/Acks.h"

namespace qr::mqtt {

std::optional<quint16> readAck(const Packet& p)
{
    PacketReader r(p.body);
    quint16 id = 0;
    if (!r.u16(id)) return std::nullopt;
    return id;
}

} // namespace qr::mqtt
