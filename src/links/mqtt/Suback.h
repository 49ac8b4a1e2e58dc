#pragma once
// SUBACK: written by the built-in broker, read by the client.
#include "links/mqtt/MqttBytes.h"

#include <optional>
#include <vector>

namespace qr::mqtt {

struct SubackFields {
    quint16 packetId = 0;
    std::vector<quint8> returnCodes; // granted QoS 0..2, or 0x80 failure, one per filter
};

QByteArray writeSuback(const SubackFields& f);
// Nothing when the packet is truncated or holds no return code.
std::optional<SubackFields> readSuback(const Packet& p);

} // namespace qr::mqtt
