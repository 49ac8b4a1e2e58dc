/*
 * Writes a CONNACK as header 20, length 02, the flags byte and the return code.
 */
#include "links/mqtt/Connack.h"

namespace qr::mqtt {

QByteArray writeConnack(const ConnackFields& f)
{
    return PacketWriter().u8(f.sessionPresent ? 1 : 0).u8(f.returnCode).finish(fixedHeader(PacketType::Connack));
}

} // namespace qr::mqtt
