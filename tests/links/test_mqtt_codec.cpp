// The packet layer: remaining length, framing, and the bytes of every packet
// kind in both directions.
#include "links/mqtt/Acks.h"
#include "links/mqtt/Connack.h"
#include "links/mqtt/Connect.h"
#include "links/mqtt/ControlPackets.h"
#include "links/mqtt/PacketFramer.h"
#include "links/mqtt/Publish.h"
#include "links/mqtt/Suback.h"
#include "links/mqtt/Subscribe.h"

#include <gtest/gtest.h>

namespace qr::mqtt {
namespace {

// Turns a hex string into raw bytes so that expected wire images can be written compactly.
QByteArray hex(const char* text) { return QByteArray::fromHex(text); }
// Renders bytes as space-separated hex, so a failed comparison prints both sides in a readable
// form.
std::string hexOf(const QByteArray& b) { return b.toHex(' ').toStdString(); }

// Frames one complete wire image through a fresh PacketFramer and returns the single packet it
// yields.
Packet packetOf(const QByteArray& wire)
{
    std::vector<Packet> out;
    PacketFramer f;
    EXPECT_EQ(f.feed(wire, out), PacketFramer::Result::Ok);
    EXPECT_EQ(out.size(), 1u);
    // Guarding front() with empty() returns a default Packet instead of reading past an empty
    // vector; the test has already recorded the failure by then.
    return out.empty() ? Packet{} : out.front();
}

TEST(MqttRemainingLength, EncodesAndDecodesTheBoundaries)
{
    // Each case pairs a value with its variable-length encoding: seven bits per byte, low group
    // first, with 0x80 set on every byte but the last. For example 128 is 0 in the low seven bits
    // plus the continuation bit (80), then 1 (01), giving "8001".
    const struct {
        int value;
        const char* bytes;
    } cases[] = {{0, "00"},       {127, "7f"},         {128, "8001"},         {16383, "ff7f"},
                 {16384, "808001"}, {2097151, "ffff7f"}, {2097152, "80808001"}, {268435455, "ffffff7f"}};
    for (const auto& c : cases) {
        // Streaming the value makes a failing case name itself.
        EXPECT_EQ(hexOf(encodeRemainingLength(c.value)), hexOf(hex(c.bytes))) << c.value;
        const RemainingLength r = decodeRemainingLength(hex(c.bytes));
        EXPECT_EQ(r.status, RemainingLength::Status::Complete);
        EXPECT_EQ(r.value, c.value);
        // size is the number of bytes consumed, which is half the hex digit count.
        EXPECT_EQ(r.size, int(strlen(c.bytes) / 2));
    }
    // A lone byte with the continuation bit set is incomplete rather than wrong, so a framer must
    // wait for more input.
    EXPECT_EQ(decodeRemainingLength(hex("ff")).status, RemainingLength::Status::NeedMore);
    // A fifth length byte exceeds the four-byte limit, so decoding must fail instead of waiting.
    EXPECT_EQ(decodeRemainingLength(hex("ffffffff01")).status, RemainingLength::Status::Malformed);
    // One past the largest four-byte value, and any negative value, have no encoding and must
    // throw.
    EXPECT_THROW(encodeRemainingLength(268435456), std::exception);
    EXPECT_THROW(encodeRemainingLength(-1), std::exception);
}

TEST(MqttFraming, SplitsJoinsAndKeepsPartialPackets)
{
    PacketFramer f;
    std::vector<Packet> out;
    // two packets in one chunk, in order
    EXPECT_EQ(f.feed(hex("d000" "9003000100"), out), PacketFramer::Result::Ok);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].type(), PacketType::Pingresp);
    EXPECT_EQ(out[1].type(), PacketType::Suback);
    // body excludes the fixed header, because the type byte and the length bytes are stripped.
    EXPECT_EQ(hexOf(out[1].body), hexOf(hex("000100")));
    out.clear();
    // a packet split inside its remaining length, then inside its body
    EXPECT_EQ(f.feed(hex("30"), out), PacketFramer::Result::Ok);
    EXPECT_EQ(f.feed(hex("82"), out), PacketFramer::Result::Ok);
    // pendingSize counts the bytes held for an unfinished packet, and both header bytes are kept.
    EXPECT_EQ(f.pendingSize(), 2);
    QByteArray body(130, 'x');
    // 01 completes the length as 2 + 1*128 = 130. Only 60 body bytes arrive, so nothing is
    // emitted.
    EXPECT_EQ(f.feed(hex("01") + body.left(60), out), PacketFramer::Result::Ok);
    EXPECT_TRUE(out.empty());
    // The remaining 70 body bytes finish the packet, and the trailing c0 is the type byte of a
    // packet whose length has not yet arrived.
    EXPECT_EQ(f.feed(body.mid(60) + hex("c0"), out), PacketFramer::Result::Ok);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].body.size(), 130);
    EXPECT_EQ(f.pendingSize(), 1); // the start of the next packet waits
}

TEST(MqttFraming, MalformedAndOversizedInputIsRefusedAfterTheGoodPackets)
{
    std::vector<Packet> out;
    PacketFramer malformed;
    // The PINGRESP ahead of the bad length is still delivered, and the malformed length then makes
    // the framer drop everything it was holding.
    EXPECT_EQ(malformed.feed(hex("d000" "30ffffffff01"), out), PacketFramer::Result::Malformed);
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(malformed.pendingSize(), 0);

    // a declared length above the cap is refused before its bytes arrive
    PacketFramer big;
    out.clear();
    // Only the header is fed: one type byte plus a declared length of MaxPacketSize already makes
    // the packet larger than the cap.
    EXPECT_EQ(big.feed(encodeRemainingLength(MaxPacketSize).prepend('\x30'), out), PacketFramer::Result::TooLarge);
    PacketFramer fits;
    // A type byte, the length bytes and MaxPacketSize - 4 body bytes. The assertion below shows
    // that the length takes three bytes, so the packet is exactly at the cap and must still be
    // accepted.
    QByteArray atCap = QByteArray(1, '\x30') + encodeRemainingLength(MaxPacketSize - 4) + QByteArray(MaxPacketSize - 4, 'p');
    ASSERT_EQ(atCap.size(), MaxPacketSize);
    EXPECT_EQ(fits.feed(atCap, out), PacketFramer::Result::Ok);
    EXPECT_EQ(out.size(), 1u);

    // the client drops a chunk that begins with "!H"
    PacketFramer client(PacketFramer::Options{true, MaxPacketSize});
    out.clear();
    // With the first option set, a chunk that starts with those two bytes is discarded whole,
    // including the valid PINGRESP after them.
    EXPECT_EQ(client.feed(QByteArray("!H") + hex("d000"), out), PacketFramer::Result::Ok);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(client.pendingSize(), 0);
}

TEST(MqttPackets, ClientPacketsHaveTheirExactBytes)
{
    // PINGREQ and DISCONNECT are fixed headers with no body.
    EXPECT_EQ(hexOf(writePingreq()), "c0 00");
    EXPECT_EQ(hexOf(writeDisconnect()), "e0 00");
    // The topic is trimmed before it is written. Header 82 carries the 0010 flags, and the length
    // 8 counts packet id (2), topic length (2), topic (3) and QoS (1).
    EXPECT_EQ(hexOf(writeSubscribe(1, QStringLiteral(" a/b "), 1)), "82 08 00 01 00 03 61 2f 62 01");
    EXPECT_EQ(hexOf(writePuback(0x1234)), "40 02 12 34");
    EXPECT_EQ(hexOf(writePubrec(7)), "50 02 00 07");
    // Only PUBREL sets flags 0010 in its header, hence 62 rather than 60.
    EXPECT_EQ(hexOf(writePubrel(7)), "62 02 00 07");
    EXPECT_EQ(hexOf(writePubcomp(7)), "70 02 00 07");
    // QoS 0 carries no identifier; QoS 1 does; DUP and RETAIN bits; bad QoS is 0
    EXPECT_EQ(hexOf(writePublish({QStringLiteral("t"), 5, "hi", false, 0, false})), "30 05 00 01 74 68 69");
    // 3b is 30 plus DUP (08), QoS 1 (02) and RETAIN (01), and the length grows by the two-byte id
    // 00 05.
    EXPECT_EQ(hexOf(writePublish({QStringLiteral("t"), 5, "hi", true, 1, true})), "3b 07 00 01 74 00 05 68 69");
    // QoS 2 sets 04 and writes the id even when the payload is empty.
    EXPECT_EQ(hexOf(writePublish({QStringLiteral("t"), 5, "", false, 2, false})), "34 05 00 01 74 00 05");
    // QoS 3 is written as QoS 0, with the flags clear and no id.
    EXPECT_EQ(hexOf(writePublish({QStringLiteral("t"), 5, "", false, 3, false})), "30 03 00 01 74");
}

TEST(MqttPackets, ConnectFlagsAndFields)
{
    ConnectFields f;
    f.clientId = QStringLiteral(" id ");
    f.keepAlive = 60;
    // Byte 9 is 02 by default, which is clean session only. The keep-alive 003c is 60, and the
    // client id is trimmed to two bytes.
    EXPECT_EQ(hexOf(writeConnect(f)), "10 0e 00 04 4d 51 54 54 04 02 00 3c 00 02 69 64");

    f.cleanSession = false;
    f.willFlag = true;
    f.willQos = 2;
    f.willRetain = true;
    f.willTopic = QStringLiteral("w");
    f.willMessage = QStringLiteral("x");
    f.userName = QStringLiteral("u");
    f.password = QStringLiteral("p");
    const QByteArray all = writeConnect(f);
    // Byte 9 comes after the 2-byte header, the 6-byte protocol name and the level. The flags are
    // user name 80, password 40, will retain 20, will QoS 2 as 10 and will flag 04, with the
    // clean-session bit 02 now clear.
    EXPECT_EQ(quint8(all[9]), 0x80 | 0x40 | 0x20 | 0x10 | 0x04);
    // After the client id the payload holds, in order, the will topic, will message, user name and
    // password, each prefixed by its length.
    EXPECT_TRUE(all.endsWith(hex("000177" "000178" "000175" "000170")));

    // a password without a user name is never written
    ConnectFields noUser;
    noUser.password = QStringLiteral("secret");
    const QByteArray p = writeConnect(noUser);
    // Neither the user-name bit (80) nor the password bit (40) is set.
    EXPECT_EQ(quint8(p[9]) & 0xC0, 0);
    EXPECT_FALSE(p.contains("secret"));

    // the broker reads back what the client writes
    const std::optional<ConnectFields> back = readConnect(packetOf(all));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->protocolName, QStringLiteral("MQTT"));
    EXPECT_EQ(back->protocolLevel, 4);
    EXPECT_EQ(back->clientId, QStringLiteral("id"));
    EXPECT_FALSE(back->cleanSession);
    EXPECT_TRUE(back->willFlag && back->willRetain);
    EXPECT_EQ(back->willQos, 2);
    EXPECT_EQ(back->willTopic, QStringLiteral("w"));
    EXPECT_EQ(back->willMessage, QStringLiteral("x"));
    EXPECT_EQ(back->userName.value_or(QString()), QStringLiteral("u"));
    EXPECT_EQ(back->password.value_or(QString()), QStringLiteral("p"));
    // truncated, or the reserved flag set
    QByteArray truncated = all.left(all.size() - 1);
    truncated[1] = char(truncated[1] - 1);
    EXPECT_FALSE(readConnect(packetOf(truncated)));
    QByteArray reserved = writeConnect(ConnectFields{});
    // Bit 0 of the connect flags is reserved, and a packet with it set must be refused.
    reserved[9] = char(reserved[9] | 0x01);
    EXPECT_FALSE(readConnect(packetOf(reserved)));
}

TEST(MqttPackets, ReadersRefuseTruncatedPacketsAndReadWhatTheWritersWrite)
{
    // Every flag and the QoS 2 packet id survive a write followed by a read.
    const std::optional<PublishFields> pub = readPublish(packetOf(writePublish({QStringLiteral("a/b"), 9, "v", true, 2, true})));
    ASSERT_TRUE(pub);
    EXPECT_EQ(pub->topic, QStringLiteral("a/b"));
    EXPECT_EQ(pub->packetId, 9);
    EXPECT_EQ(pub->payload, QByteArray("v"));
    EXPECT_TRUE(pub->dup && pub->retain);
    EXPECT_EQ(pub->qos, 2);
    // QoS 1 payload holds no identifier bytes
    EXPECT_EQ(readPublish(packetOf(hex("3207000161" "0001" "7a7a")))->payload, QByteArray("zz"));
    // The topic length 000a claims ten bytes, but only two remain.
    EXPECT_FALSE(readPublish(packetOf(hex("3004000a6162"))));   // topic longer than the packet
    // Header 36 sets both QoS bits.
    EXPECT_FALSE(readPublish(packetOf(hex("3603000161"))));     // QoS 11
    // Remaining length 3 holds only the topic, leaving no room for the id that QoS 1 needs.
    EXPECT_FALSE(readPublish(packetOf(hex("3203000161"))));     // QoS 1 without identifier

    // The first body byte 01 is the session-present flag, and the second is the return code.
    EXPECT_EQ(readConnack(packetOf(hex("20020100")))->returnCode, 0);
    EXPECT_TRUE(readConnack(packetOf(hex("20020100")))->sessionPresent);
    EXPECT_EQ(readConnack(packetOf(writeConnack({false, 5})))->returnCode, 5);
    // A CONNACK body must be two bytes long.
    EXPECT_FALSE(readConnack(packetOf(hex("200100"))));
    // An ack carries only the big-endian packet id, so 01 02 reads as 0x0102.
    EXPECT_EQ(readAck(packetOf(hex("40020102"))).value_or(0), 0x0102);
    EXPECT_FALSE(readAck(packetOf(hex("400101"))));

    const std::optional<SubackFields> suback = readSuback(packetOf(writeSuback({3, {0, 2, 0x80}})));
    ASSERT_TRUE(suback);
    EXPECT_EQ(suback->packetId, 3);
    EXPECT_EQ(suback->returnCodes, (std::vector<quint8>{0, 2, 0x80}));
    // A SUBACK with a packet id but no return codes is refused.
    EXPECT_FALSE(readSuback(packetOf(hex("90020003"))));

    // several filters in one SUBSCRIBE, each with its QoS
    const std::optional<SubscribeFields> sub =
        readSubscribe(packetOf(writeSubscribe({4, {{QStringLiteral("a/+"), 1}, {QStringLiteral("b/#"), 2}}})));
    ASSERT_TRUE(sub);
    ASSERT_EQ(sub->filters.size(), 2u);
    EXPECT_EQ(sub->filters[1].filter, QStringLiteral("b/#"));
    EXPECT_EQ(sub->filters[1].qos, 2);
    // Header 80 lacks the 0010 flags that SUBSCRIBE requires.
    EXPECT_FALSE(readSubscribe(packetOf(hex("80060001000161" "01")))); // flags must be 0010
    EXPECT_FALSE(readSubscribe(packetOf(hex("82060001000161" "03")))); // QoS 3
    EXPECT_FALSE(readSubscribe(packetOf(hex("82020001"))));             // no filter
    // UNSUBSCRIBE is read back into the same SubscribeFields shape as SUBSCRIBE.
    const std::optional<SubscribeFields> unsub = readUnsubscribe(packetOf(writeUnsubscribe({6, {{QStringLiteral("a"), 0}}})));
    ASSERT_TRUE(unsub);
    EXPECT_EQ(unsub->filters.front().filter, QStringLiteral("a"));
    // B0 header, length 2, then the packet id, the same layout as the other acks.
    EXPECT_EQ(hexOf(writeUnsuback(6)), "b0 02 00 06");
}

} // namespace
} // namespace qr::mqtt
