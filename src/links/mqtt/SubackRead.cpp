/*
 * Reads a SUBACK: the packet identifier, followed by every remaining byte as one return code.
 */
#include "links/mqtt/Suback.h"

namespace qr::mqtt {

std::optional<SubackFields> readSuback(const Packet& p)
{
    if (p.type() != PacketType::Suback) return std::nullopt;
    PacketReader r(p.body);
    SubackFields f;
    if (!r.u16(f.packetId)) return std::nullopt;
    quint8 code = 0;
    while (r.u8(code)) f.returnCodes.push_back(code);
    if (f.returnCodes.empty()) return std::nullopt;
    return f;
}

} // namespace qr::mqtt
