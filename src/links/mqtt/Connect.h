#pragma once
// CONNECT: written by the client, read by the built-in broker.
#include "links/mqtt/MqttBytes.h"

#include <optional>

namespace qr::mqtt {

struct ConnectFields {
    QString protocolName = QStringLiteral("MQTT");
    quint8 protocolLevel = 4;
    QString clientId;
    bool cleanSession = true;
    quint16 keepAlive = 60; // seconds
    bool willFlag = false;
    int willQos = 0;        // 0..2
    bool willRetain = false;
    QString willTopic;      // written exactly when willFlag is set
    QString willMessage;
    // A field is written (and its flag bit set) exactly when it is present.
    std::optional<QString> userName;
    std::optional<QString> password;
};

// Texts are trimmed and written as UTF-8. A password without a user name is
// not written (MQTT 3.1.1 allows none). Throws EConvertError for a field
// that does not fit.
QByteArray writeConnect(const ConnectFields& f);

// Nothing when the packet is truncated, the reserved flag bit is set or the
// will QoS is 3. The protocol name and level are returned as read; the
// broker decides what it accepts.
std::optional<ConnectFields> readConnect(const Packet& p);
// Only the protocol level, which decides how the rest is laid out (an MQTT 5
// CONNECT carries properties that readConnect does not know).
std::optional<quint8> readProtocolLevel(const Packet& p);

} // namespace qr::mqtt
