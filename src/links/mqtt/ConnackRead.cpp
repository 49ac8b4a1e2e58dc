/*
 * Parses a CONNACK body: bit 0 of the first byte is session present, and the second byte is the
 * return code.
 */
#include "links/mqtt/Connack.h"

namespace qr::mqtt {

std::optional<ConnackFields> readConnack(const Packet& p)
{
    if (p.type() != PacketType::Connack) return std::nullopt;
    PacketReader r(p.body);
    quint8 flags = 0;
    ConnackFields f;
    if (!r.u8(flags) || !r.u8(f.returnCode)) return std::nullopt;
    f.sessionPresent = flags & 0x01;
    return f;
}

} // namespace qr::mqtt
