#pragma once
// CONNACK: written by the built-in broker, read by the client.
#include "links/mqtt/MqttBytes.h"

#include <optional>

namespace qr::mqtt {

struct ConnackFields {
    bool sessionPresent = false;
    quint8 returnCode = 0; // 0 accepted, 1 protocol level, 2 identifier, 3 unavailable, 4 login, 5 not authorised
};

QByteArray writeConnack(const ConnackFields& f);
// Nothing when the packet holds fewer than two bytes.
std::optional<ConnackFields> readConnack(const Packet& p);

} // namespace qr::mqtt
