/*
 * Builds a CONNECT: the flags byte first, then the variable header, then the payload fields in
 * exactly the order and presence that the flags announce.
 */
#include "links/mqtt/Connect.h"

namespace qr::mqtt {

QByteArray writeConnect(const ConnectFields& f)
{
    const bool user = f.userName.has_value();
    const bool password = user && f.password.has_value();
    // A will QoS outside 0..2, or any QoS without a will, goes out as 0; for example, willQos 5
    // with the will set writes 0.
    const int willQos = f.willFlag && f.willQos >= 0 && f.willQos <= 2 ? f.willQos : 0;
    quint8 flags = 0;
    if (user) flags |= 0x80;
    if (password) flags |= 0x40;
    if (f.willFlag && f.willRetain) flags |= 0x20;
    flags |= quint8(willQos << 3);
    if (f.willFlag) flags |= 0x04;
    if (f.cleanSession) flags |= 0x02;

    PacketWriter w;
    w.string(f.protocolName.toUtf8()).u8(f.protocolLevel).u8(flags).u16(f.keepAlive);
    w.string(utf8Field(f.clientId));
    if (f.willFlag) w.string(utf8Field(f.willTopic)).string(utf8Field(f.willMessage));
    if (user) w.string(utf8Field(*f.userName));
    if (password) w.string(utf8Field(*f.password));
    return w.finish(fixedHeader(PacketType::Connect));
}

} // namespace qr::mqtt
