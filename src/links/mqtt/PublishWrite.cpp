/*
 * Encodes PUBLISH packets in two ways. writePublishInto overwrites a reused buffer, and
 * writePublish wraps it for a fresh one. appendPublish adds a packet to the end of a buffer that
 * holds others. All three check the topic and total length before touching the buffer, so a throw
 * leaves it as it was.
 */
#include "common/AppException.h"
#include "links/mqtt/Publish.h"

#include "common/AppException.h"

namespace qr::mqtt {

void writePublishInto(QByteArray& out, QByteArrayView topicUtf8, quint16 packetId, QByteArrayView payload, bool dup,
                      int qos, bool retain)
{
    if (topicUtf8.size() > MaxStringBytes)
        throw convertError(QStringLiteral("An MQTT string of %1 bytes is too long").arg(topicUtf8.size()));
    qos = qos == 1 || qos == 2 ? qos : 0;
    quint8 flags = quint8(qos << 1);
    if (dup) flags |= 0x08;
    if (retain) flags |= 0x01;
    // Example: topic "a/b" (3 bytes), QoS 1 and a 5-byte payload give 2 + 3 + 2 + 5 = 12.
    const qsizetype body = 2 + topicUtf8.size() + (qos > 0 ? 2 : 0) + payload.size();
    if (body > MaxRemainingLength)
        throw convertError(QStringLiteral("MQTT remaining length %1 is out of range").arg(body));
    out.resize(0); // keeps the buffer of the last packet
    // One fixed-header byte plus at most four length bytes.
    out.reserve(1 + 4 + body);
    out.append(char(fixedHeader(PacketType::Publish, flags)));
    qsizetype length = body;
    // Example: 200 writes 200 % 128 = 72 with the continuation bit set, giving 0xC8, then 200 /
    // 128 = 1, giving 0x01.
    do { // remaining length: 7 bits a byte, low group first
        quint8 digit = quint8(length % 128);
        length /= 128;
        if (length > 0) digit |= 0x80;
        out.append(char(digit));
    } while (length > 0);
    // The topic length goes high byte first.
    out.append(char(topicUtf8.size() >> 8));
    out.append(char(topicUtf8.size() & 0xFF));
    out.append(topicUtf8);
    if (qos > 0) {
        out.append(char(packetId >> 8));
        out.append(char(packetId & 0xFF));
    }
    out.append(payload);
}

QByteArray writePublish(const PublishFields& f)
{
    QByteArray out;
    writePublishInto(out, utf8Field(f.topic), f.packetId, f.payload, f.dup, f.qos, f.retain);
    return out;
}

void appendPublish(QByteArray& out, QByteArrayView topicUtf8, int qos, quint16 packetId, QByteArrayView payload,
                   bool dup, bool retain)
{
    if (topicUtf8.size() > MaxStringBytes)
        throw convertError(QStringLiteral("An MQTT string of %1 bytes is too long").arg(topicUtf8.size()));
    // Unlike writePublishInto, this does not clear the buffer, so earlier packets in it stay.
    const int q = qos == 1 || qos == 2 ? qos : 0;
    quint8 flags = quint8(q << 1);
    if (dup) flags |= 0x08;
    if (retain) flags |= 0x01;
    const qint64 length = 2 + topicUtf8.size() + (q > 0 ? 2 : 0) + payload.size();
    if (length > MaxRemainingLength)
        throw convertError(QStringLiteral("MQTT remaining length %1 is out of range").arg(length));
    out.append(char(fixedHeader(PacketType::Publish, flags)));
    out.append(encodeRemainingLength(int(length)));
    out.append(char(topicUtf8.size() >> 8));
    out.append(char(topicUtf8.size() & 0xFF));
    out.append(topicUtf8);
    if (q > 0) {
        out.append(char(packetId >> 8));
        out.append(char(packetId & 0xFF));
    }
    out.append(payload);
}

} // namespace qr::mqtt
