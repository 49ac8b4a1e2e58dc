#include "links/mqtt/Publish.h"

#include "common/AppException.h"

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

void appendPublish(QByteArray& out, QByteArrayView topicUtf8, int qos, quint16 packetId, QByteArrayView payload,
                   bool dup, bool retain)
{
    if (topicUtf8.size() > MaxStringBytes)
        throw convertError(QStringLiteral("An MQTT string of %1 bytes is too long").arg(topicUtf8.size()));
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
