/*
 * Writes a SUBACK as the packet identifier followed by one byte per return code.
 */
#include "links/mqtt/Suback.h"

namespace qr::mqtt {

QByteArray writeSuback(const SubackFields& f)
{
    PacketWriter w;
    w.u16(f.packetId);
    for (quint8 code : f.returnCodes) w.u8(code);
    return w.finish(fixedHeader(PacketType::Suback));
}

} // namespace qr::mqtt
