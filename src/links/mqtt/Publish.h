#pragma once
// PUBLISH: written and read by the client and the built-in broker alike.
#include "links/mqtt/MqttBytes.h"

#include <optional>

namespace qr::mqtt {

struct PublishFields {
    QString topic;
    quint16 packetId = 0; // present on the wire when qos > 0
    QByteArray payload;
    bool dup = false;
    int qos = 0;
    bool retain = false;
};

// The topic is trimmed; a QoS other than 1 or 2 is written as 0 (and then
// carries no identifier). Throws EConvertError for a topic or packet that
// does not fit.
QByteArray writePublish(const PublishFields& f);
// The same packet written over `out` (its buffer is kept from packet to
// packet), from the topic's UTF-8 bytes as they are (already trimmed).
void writePublishInto(QByteArray& out, QByteArrayView topicUtf8, quint16 packetId, QByteArrayView payload, bool dup,
                      int qos, bool retain);

// Appends a PUBLISH whose topic is already UTF-8 (not trimmed again) to
// `out`: the broker's push builds many packets into one write. A QoS other
// than 1 or 2 is written as 0. Throws EConvertError for a topic or packet
// that does not fit.
void appendPublish(QByteArray& out, QByteArrayView topicUtf8, int qos, quint16 packetId, QByteArrayView payload,
                   bool dup = false, bool retain = false);

// Nothing when the packet is truncated or its QoS bits are 11.
std::optional<PublishFields> readPublish(const Packet& p);

} // namespace qr::mqtt
