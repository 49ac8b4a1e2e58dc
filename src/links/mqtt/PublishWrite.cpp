#include "links/mqtt/Publish.h"

namespace qr::mqtt {

QByteArray writePublish(const PublishFields& f)
{
    const int qos = f.qos == 1 || f.qos == 2 ? f.qos : 0;
    quint8 flags = quint8(qos << 1);
    if (f.dup) flags |= 0x08;
    if (f.retain) flags |= 0x01;
    PacketWriter w;
    w.string(utf8Field(f.topic));
    if (qos > 0) w.u16(f.packetId);
    w.bytes(f.payload);
    return w.finish(fixedHeader(PacketType::Publish, flags));
}

} // namespace qr::mqtt
