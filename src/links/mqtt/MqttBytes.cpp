/*
 * Implements MQTT framing at the byte level: the variable-length remaining-length code, big-endian
 * 16-bit numbers and length-prefixed strings. They are written into a growing body, or read from a
 * view with a moving position.
 */
#include "links/mqtt/MqttBytes.h"

#include "common/AppException.h"

namespace qr::mqtt {

QByteArray encodeRemainingLength(int value)
{
    if (value < 0 || value > MaxRemainingLength)
        throw convertError(QStringLiteral("MQTT remaining length %1 is out of range").arg(value));
    QByteArray out;
    do {
        // The low 7 bits go first; for example, 321 gives C1 then 02 (321 = 2*128 + 65, and 65 |
        // 0x80 = C1).
        quint8 digit = quint8(value % 128);
        value /= 128;
        if (value > 0) digit |= 0x80;
        out.append(char(digit));
    } while (value > 0);
    return out;
}

RemainingLength decodeRemainingLength(QByteArrayView data, int from)
{
    RemainingLength r;
    int multiplier = 1;
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        const qsizetype at = from + i;
        // Data that ends before a byte with bit 7 clear means the field has not fully arrived yet,
        // not that it is wrong.
        if (at >= data.size()) return r; // NeedMore
        const quint8 b = quint8(data[at]);
        value += (b & 0x7F) * multiplier;
        multiplier *= 128;
        if ((b & 0x80) == 0) {
            r.status = RemainingLength::Status::Complete;
            r.value = value;
            r.size = i + 1;
            return r;
        }
    }
    // Four bytes that all carry bit 7 would exceed what the field can hold.
    r.status = RemainingLength::Status::Malformed;
    return r;
}

QByteArray utf8Field(const QString& text) { return text.trimmed().toUtf8(); }

PacketWriter& PacketWriter::u16(quint16 v)
{
    m_body.append(char(v >> 8));
    m_body.append(char(v & 0xFF));
    return *this;
}

PacketWriter& PacketWriter::string(QByteArrayView utf8)
{
    if (utf8.size() > MaxStringBytes)
        throw convertError(QStringLiteral("An MQTT string of %1 bytes is too long").arg(utf8.size()));
    u16(quint16(utf8.size()));
    m_body.append(utf8);
    return *this;
}

QByteArray PacketWriter::finish(quint8 header) const
{
    QByteArray out;
    // Throws through encodeRemainingLength when the body exceeds MaxRemainingLength.
    const QByteArray length = encodeRemainingLength(int(m_body.size()));
    out.reserve(1 + length.size() + m_body.size());
    out.append(char(header));
    out.append(length);
    out.append(m_body);
    return out;
}

bool PacketReader::u8(quint8& v)
{
    if (remaining() < 1) return false;
    v = quint8(m_body[m_pos++]);
    return true;
}

bool PacketReader::u16(quint16& v)
{
    if (remaining() < 2) return false;
    v = quint16((quint8(m_body[m_pos]) << 8) | quint8(m_body[m_pos + 1]));
    m_pos += 2;
    return true;
}

bool PacketReader::string(QByteArray& utf8)
{
    quint16 n = 0;
    const int start = m_pos;
    if (!u16(n)) return false;
    // A length longer than what is left rewinds past the length bytes, so a failed read leaves the
    // position where it was.
    if (remaining() < n) {
        m_pos = start;
        return false;
    }
    // toByteArray copies the bytes, so the result stays valid after the view's buffer goes away.
    utf8 = m_body.sliced(m_pos, n).toByteArray();
    m_pos += n;
    return true;
}

QByteArray PacketReader::rest()
{
    if (atEnd()) return {};
    QByteArray out = m_body.sliced(m_pos).toByteArray();
    m_pos = int(m_body.size());
    return out;
}

} // namespace qr::mqtt
