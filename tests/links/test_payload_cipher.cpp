// Payload obfuscation: the key stream bit for bit, its transport form, and
// the keys it refuses.
#include "links/mqtt/PayloadCipher.h"

#include <gtest/gtest.h>

namespace qr::mqtt {
namespace {

std::string hexOf(const QByteArray& b) { return b.toHex().toStdString(); }

TEST(PayloadCipher, KeyStreamIsBitExact)
{
    // key 1234, master keys 0: the prefix "1234" and "A" (worked by hand)
    EXPECT_EQ(hexOf(encipherBytes("A", 1234, {0, 0})), "353e2c3c55");
    // a short key is written with four digits; negative master keys wrap
    EXPECT_EQ(hexOf(encipherBytes("A", 7, {-300, 12345})), "30353e1248");
    EXPECT_EQ(hexOf(encipherBytes(QStringLiteral("\u03A9").toUtf8(), 7, {-300, 12345})), "30353e12c7b0");
}

TEST(PayloadCipher, RoundTripsThroughTheWireForm)
{
    const CipherKeys keys{4711, -17};
    for (const QString& text : {QStringLiteral("21.5"), QStringLiteral("{\"t\":\"caf\u00e9 \u20ac\u4e2d\"}"), QStringLiteral("-")}) {
        for (int key : {1, 42, 9999}) {
            const std::optional<QByteArray> wire = EncryptStr(text, key, keys);
            ASSERT_TRUE(wire);
            EXPECT_EQ(DecryptStr(*wire, key, keys).value_or(QStringLiteral("<none>")), text) << key;
            // the wire form is valid UTF-8 that gives the cipher bytes back
            EXPECT_EQ(wireToCipher(*wire), encipherBytes(text.toUtf8(), key, keys));
        }
    }
}

TEST(PayloadCipher, WireFormUsesWindows1252ForTheHighBytes)
{
    const QByteArray cipher = QByteArray::fromHex("80819fe941");
    const QByteArray wire = cipherToWire(cipher);
    EXPECT_EQ(hexOf(wire), "e282ac" "c281" "c5b8" "c3a9" "41");
    EXPECT_EQ(wireToCipher(wire), cipher);
    // a character outside the code page cannot be a cipher byte
    EXPECT_EQ(wireToCipher(QStringLiteral("\u4e2d").toUtf8()), QByteArray("?"));
}

TEST(PayloadCipher, RefusalsAndPassThrough)
{
    const CipherKeys keys{11, 22};
    // key 0: the text unchanged both ways
    EXPECT_EQ(EncryptStr(QStringLiteral("x\u00e9"), 0, keys).value_or(QByteArray()), QStringLiteral("x\u00e9").toUtf8());
    EXPECT_EQ(DecryptStr("abc", 0, keys).value_or(QString()), QStringLiteral("abc"));
    // keys outside 1..9999 are refused
    EXPECT_FALSE(EncryptStr(QStringLiteral("v"), 10000, keys));
    EXPECT_FALSE(EncryptStr(QStringLiteral("v"), -5, keys));
    EXPECT_FALSE(DecryptStr(*EncryptStr(QStringLiteral("v"), 5, keys), 10000, keys));
    // four bytes or fewer, another key, plain text: nothing; other master keys: not the text
    EXPECT_FALSE(DecryptStr(cipherToWire(encipherBytes("", 5, keys).left(4)), 5, keys));
    const QByteArray wire = *EncryptStr(QStringLiteral("value"), 5, keys);
    EXPECT_FALSE(DecryptStr(wire, 6, keys));
    EXPECT_NE(DecryptStr(wire, 5, CipherKeys{900, 22}).value_or(QString()), QStringLiteral("value"));
    EXPECT_FALSE(DecryptStr("plain value", 5, keys));
    // a key of five digits would make a prefix that never deciphers
    EXPECT_FALSE(decipherBytes(encipherBytes("v", 10000, keys), 10000, keys));
}

} // namespace
} // namespace qr::mqtt
