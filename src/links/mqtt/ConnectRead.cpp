/*
 * Parses a CONNECT body field by field in MQTT 3.1.1 order, and returns nothing at the first field
 * that runs past the end of the body.
 */
#include "links/mqtt/Connect.h"

namespace qr::mqtt {

std::optional<ConnectFields> readConnect(const Packet& p)
{
    if (p.type() != PacketType::Connect) return std::nullopt;
    PacketReader r(p.body);
    ConnectFields f;
    QByteArray text;
    quint8 flags = 0;
    if (!r.string(text)) return std::nullopt;
    f.protocolName = QString::fromUtf8(text);
    if (!r.u8(f.protocolLevel) || !r.u8(flags) || !r.u16(f.keepAlive)) return std::nullopt;
    // Bit 0 of the connect flags is reserved, so a set bit rejects the whole packet.
    if (flags & 0x01) return std::nullopt;
    f.cleanSession = flags & 0x02;
    f.willFlag = flags & 0x04;
    // Bits 3 and 4 hold the will QoS; for example, flags 0x1C give 3, which is rejected below.
    f.willQos = (flags >> 3) & 0x03;
    f.willRetain = flags & 0x20;
    if (f.willQos == 3) return std::nullopt;
    if (!r.string(text)) return std::nullopt;
    f.clientId = QString::fromUtf8(text);
    if (f.willFlag) {
        if (!r.string(text)) return std::nullopt;
        f.willTopic = QString::fromUtf8(text);
        if (!r.string(text)) return std::nullopt;
        f.willMessage = QString::fromUtf8(text);
    }
    // The user name (0x80) is read before the password (0x40), and a password flag without a user
    // name is still read.
    if (flags & 0x80) {
        if (!r.string(text)) return std::nullopt;
        f.userName = QString::fromUtf8(text);
    }
    if (flags & 0x40) {
        if (!r.string(text)) return std::nullopt;
        f.password = QString::fromUtf8(text);
    }
    return f;
}

// Reads only the name and the level, so it also works on bodies whose later layout readConnect
// would reject.
std::optional<quint8> readProtocolLevel(const Packet& p)
{
    if (p.type() != PacketType::Connect) return std::nullopt;
    PacketReader r(p.body);
    QByteArray name;
    quint8 level = 0;
    if (!r.string(name) || !r.u8(level)) return std::nullopt;
    return level;
}

} // namespace qr::mqtt
