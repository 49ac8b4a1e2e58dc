#pragma once
// The packets that carry only a packet identifier: PUBACK, PUBREC, PUBREL,
// PUBCOMP and UNSUBACK.
#include "links/mqtt/MqttBytes.h"

#include <optional>

namespace qr::mqtt {

// PUBREL carries the flags 0010, the others 0000.
QByteArray writeAck(PacketType type, quint16 packetId);
inline QByteArray writePuback(quint16 id) { return writeAck(PacketType::Puback, id); }
inline QByteArray writePubrec(quint16 id) { return writeAck(PacketType::Pubrec, id); }
inline QByteArray writePubrel(quint16 id) { return writeAck(PacketType::Pubrel, id); }
inline QByteArray writePubcomp(quint16 id) { return writeAck(PacketType::Pubcomp, id); }
inline QByteArray writeUnsuback(quint16 id) { return writeAck(PacketType::Unsuback, id); }

// The identifier; nothing when the packet holds fewer than two bytes.
std::optional<quint16> readAck(const Packet& p);

} // namespace qr::mqtt
