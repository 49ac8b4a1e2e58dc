#pragma once
// The MQTT 3.1.1 packet layer shared by the client and the built-in broker:
// packet kinds, the fixed-header byte, the remaining-length field, and a
// writer and a bounds-checked reader of the fields that packets are made of
// (bytes, big-endian 16-bit numbers, length-prefixed UTF-8 strings).
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace qr::mqtt {

enum class PacketType : quint8 {
    Connect = 1,
    Connack = 2,
    Publish = 3,
    Puback = 4,
    Pubrec = 5,
    Pubrel = 6,
    Pubcomp = 7,
    Subscribe = 8,
    Suback = 9,
    Unsubscribe = 10,
    Unsuback = 11,
    Pingreq = 12,
    Pingresp = 13,
    Disconnect = 14,
};

// Received packets above this size close the connection (header included).
constexpr int MaxPacketSize = 256 * 1024;
// The largest value four remaining-length bytes can carry.
constexpr int MaxRemainingLength = 268435455;
// The largest UTF-8 string a 16-bit length can carry.
constexpr int MaxStringBytes = 65535;

// One packet as framed: the fixed-header byte and the bytes after the
// remaining-length field.
struct Packet {
    quint8 header = 0;
    QByteArray body;

    PacketType type() const { return PacketType(header >> 4); }
    quint8 flags() const { return header & 0x0F; }
};

// Fixed-header byte: packet type in the high nibble, flags in the low one.
constexpr quint8 fixedHeader(PacketType type, quint8 flags = 0) { return quint8((quint8(type) << 4) | (flags & 0x0F)); }

// Remaining-length bytes of a value (one byte per 7-bit group, low group
// first, bit 7 set on every byte but the last). 0 gives the one byte 00.
// Throws EConvertError for a negative value or one above MaxRemainingLength.
QByteArray encodeRemainingLength(int value);

// Reading of a remaining-length field that starts at data[from].
struct RemainingLength {
    enum class Status { Complete, NeedMore, Malformed };
    Status status = Status::NeedMore;
    int value = 0; // the decoded length (Complete only)
    int size = 0;  // the number of field bytes (Complete only)
};
// At most four bytes are read; a fourth byte with bit 7 set is malformed;
// data that ends inside the field needs more.
RemainingLength decodeRemainingLength(QByteArrayView data, int from = 0);

// Outgoing texts: trimmed, then UTF-8.
QByteArray utf8Field(const QString& text);

// Builds the bytes after the remaining-length field, then wraps them.
class PacketWriter {
public:
    PacketWriter& u8(quint8 v)
    {
        m_body.append(char(v));
        return *this;
    }
    PacketWriter& u16(quint16 v);
    // A 16-bit length and the bytes. Throws EConvertError above MaxStringBytes.
    PacketWriter& string(QByteArrayView utf8);
    PacketWriter& bytes(QByteArrayView data)
    {
        m_body.append(data);
        return *this;
    }
    int size() const { return int(m_body.size()); }

    // Fixed-header byte, remaining length, body.
    QByteArray finish(quint8 header) const;

private:
    QByteArray m_body;
};

// Reads fields from the body of one packet. Every read fails (false or
// nothing) when the body ends too early, so a truncated packet never reads
// beyond its end.
class PacketReader {
public:
    explicit PacketReader(QByteArrayView body) : m_body(body) {}

    bool u8(quint8& v);
    bool u16(quint16& v);
    // A 16-bit length and that many bytes.
    bool string(QByteArray& utf8);
    // Every byte not read yet.
    QByteArray rest();
    int remaining() const { return int(m_body.size()) - m_pos; }
    bool atEnd() const { return remaining() <= 0; }

private:
    QByteArrayView m_body;
    int m_pos = 0;
};

} // namespace qr::mqtt
