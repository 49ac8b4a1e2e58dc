// Binary and hexadecimal digit texts, character references, epoch and ISO
// texts, and the local host's address.
#include "text/Conversions.h"
#include "text/DateTimeFormat.h"
#include "text/HostAddress.h"

#include "HelperTestSupport.h"

#include <QHostAddress>
#include <QHostInfo>

using namespace qr;

namespace {

// This day count with a fraction is passed as the current time, and empty or unreadable inputs
// return it unchanged.
constexpr double kNow = 45809.75; // 2025-06-01 18:00

TEST(BitsToHex, GroupsOfFourFromTheRight)
{
    // Bits are grouped by fours from the right, with the leftmost group padded. So 100000000
    // splits into 1, 0000, 0000 and gives 100; eight zeros keep two hex digits; empty gives empty.
    const std::pair<const char*, const char*> cases[] = {
        {"101", "5"}, {"11111111", "FF"}, {"100000000", "100"}, {"0", "0"},
        {"1010", "A"}, {"00000000", "00"}, {"", ""},
    };
    for (const auto& [bits, hex] : cases) {
        const auto got = BitsToHex(QString::fromLatin1(bits));
        ASSERT_TRUE(got.has_value()) << bits;
        EXPECT_EQ(*got, QString::fromLatin1(hex)) << bits;
    }
}

TEST(BitsToHex, RefusesNonBinaryText)
{
    // Any non-binary character, spaces included, gives no value rather than an exception.
    for (const char* bad : {"102", " 101", "1a", "1 0"})
        EXPECT_FALSE(BitsToHex(QString::fromLatin1(bad)).has_value()) << bad;
    EXPECT_STREQ(kNotBinaryNumberText, "This is not binary number");
}

TEST(HexToBits, FourDigitsPerCharacter)
{
    EXPECT_EQ(HexToBits(u"A5"), QStringLiteral("10100101"));
    EXPECT_EQ(HexToBits(u"0f"), QStringLiteral("00001111"));
    // Each hex digit gives four bits: a is 1010, b is 1011 and c is 1100. Lowercase reads like
    // uppercase, and any other character throws EConvertError.
    EXPECT_EQ(HexToBits(u"abc"), QStringLiteral("101010111100")); // odd length is fine
    EXPECT_EQ(HexToBits(u""), QString());
    for (const char16_t* bad : {u"G", u"1G", u" 1", u"0x1"})
        EXPECT_EQ(test::thrownClass([bad] { HexToBits(QStringView(bad)); }), QStringLiteral("EConvertError"));
}

TEST(HexBits, RoundTripOfAPacketHeader)
{
    const QString bits = HexToBits(u"3A");
    EXPECT_EQ(bits, QStringLiteral("00111010"));
    EXPECT_EQ(BitsToHex(bits).value(), QStringLiteral("3A"));
}

TEST(SpecialChar, DecodesTheListedReferencesOnce)
{
    // Each pair is an input and its expected output. A reference outside the decodable set is left
    // as written.
    const std::pair<const char*, const char*> cases[] = {
        {"a&#35;b", "a#b"},
        {"&#38;#35;", "&#35;"}, // decoded once, not twice
        {"&#09;", "\t"},
        {"&#9;", "&#9;"},       // only the two-digit form
        {"&#60;b&#62;", "<b>"},
        {"&#123;&#34;v&#34;&#58;1&#59;&#125;", "{\"v\":1;}"},
        {"&#10;&#13;&#32;&#92;&#126;", "\n\r \\~"},
        {"&#x41;&amp;&#65;&#035;", "&#x41;&amp;&#65;&#035;"}, // hexadecimal, named, unlisted stay
        {"plain text", "plain text"},
        {"x@_@y@^@z@~@", "x#y&z;"},  // the placeholders already in the text
        {"&#64;&#95;&#64;", "#"},    // or formed by decoded characters
        {"&#38;&#38;", "&&"},
        {"&#", "&#"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(SpecialChar(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
    // DecodeSpecialChar gives the same result as SpecialChar on this input.
    EXPECT_EQ(DecodeSpecialChar(QStringLiteral("a&#35;b")), QStringLiteral("a#b"));
}

TEST(UnixToDateTime, EpochSecondsToDayCount)
{
    EXPECT_EQ(DateTimeToStr(UnixToDateTime(u"0", kNow)), QStringLiteral("1970-01-01"));
    // Day 25569 is the epoch here, so 0 seconds gives 25569 and 43200 seconds, half a day, gives
    // 25569.5.
    EXPECT_EQ(UnixToDateTime(u"0", kNow), 25569);
    EXPECT_EQ(DateTimeToStr(UnixToDateTime(u"86400", kNow)), QStringLiteral("1970-01-02"));
    EXPECT_EQ(DateTimeToStr(UnixToDateTime(u"-86400", kNow)), QStringLiteral("1969-12-31"));
    EXPECT_EQ(DateTimeToStr(UnixToDateTime(u"1709647629", kNow)), QStringLiteral("2024-03-05 14:07:09"));
    EXPECT_EQ(UnixToDateTime(u"43200", kNow), 25569.5);
    EXPECT_EQ(UnixToDateTime(u"", kNow), kNow);
    // Only plain signed integer seconds are read. Fractions, spaces, $ or 0x prefixes and one past
    // the signed 64-bit maximum all throw EConvertError.
    for (const char16_t* bad : {u"1.5", u"abc", u" ", u"$10", u"0x10", u"12 ", u"9223372036854775808"})
        EXPECT_EQ(test::thrownClass([bad] { UnixToDateTime(QStringView(bad), kNow); }),
                  QStringLiteral("EConvertError"));
}

TEST(TimeStampToDateTime, EpochMillisecondsToDayCount)
{
    // Input is in milliseconds: 60000 is one minute after the epoch, and the last three digits of
    // a timestamp become the .zzz part.
    EXPECT_EQ(DateTimeToStr(TimeStampToDateTime(u"60000", kNow)), QStringLiteral("1970-01-01 00:01:00"));
    EXPECT_EQ(FormatDateTime(u"yyyy-mm-dd hh:nn:ss.zzz", TimeStampToDateTime(u"1709647629123", kNow)),
              QStringLiteral("2024-03-05 14:07:09.123"));
    EXPECT_EQ(TimeStampToDateTime(u"0", kNow), 25569);
    EXPECT_EQ(TimeStampToDateTime(u"", kNow), kNow);
    EXPECT_EQ(test::thrownClass([] { TimeStampToDateTime(u"1.5", kNow); }), QStringLiteral("EConvertError"));
}

TEST(ISOToDateTime, DateBeforeTAndEightCharactersOfTime)
{
    // The date before T and the time after it are read, with seconds defaulting to 0; fractions
    // and zone suffixes are dropped.
    const std::pair<const char*, const char*> cases[] = {
        {"2024-03-05T14:07", "2024-03-05 14:07:00"},
        {"2024-03-05T14:07:09", "2024-03-05 14:07:09"},
        {"2024-03-05T14:07:09.123+07:00", "2024-03-05 14:07:09"}, // no zone conversion
        {"2024-03-05T14:07:09Z", "2024-03-05 14:07:09"},
        {"2024-03-05T00:00:00", "2024-03-05"},
        {"1970-01-01T00:00:01", "1970-01-01 00:00:01"},
    };
    for (const auto& [in, out] : cases) {
        const QString text = QString::fromLatin1(in);
        EXPECT_EQ(DateTimeToStr(ISOToDateTime(text, kNow)), QString::fromLatin1(out)) << in;
    }
}

TEST(ISOToDateTime, TextsThatDoNotReadGiveTheCurrentTime)
{
    // These fail: a missing T, a lowercase t, month 13, a five-character time followed by Z, a
    // different date separator and empty text.
    for (const char* bad : {"2024-03-05", "2024-03-05 14:07", "2024-13-05T10:00", "2024-03-05T",
                            "2024-03-05T14:07Z", "2024-03-05t14:07", "T14:07", "", "2024/03/05T14:07"}) {
        const QString text = QString::fromLatin1(bad);
        EXPECT_EQ(ISOToDateTime(text, kNow), kNow) << bad;
        // TryISOToDateTime reports the failure as no value, while ISOToDateTime returns the
        // current time.
        EXPECT_FALSE(TryISOToDateTime(text, kNow).has_value()) << bad;
    }
}

TEST(LocalHostAddress, NameAndDottedIPv4Address)
{
    // address starts non-empty, so the test shows that LocalHostAddress overwrites it.
    QString host, address = QStringLiteral("stale"), error;
    ASSERT_TRUE(LocalHostAddress(host, address, error)) << error.toStdString();
    EXPECT_EQ(host, QHostInfo::localHostName());
    QHostAddress parsed;
    ASSERT_TRUE(parsed.setAddress(address)) << address.toStdString();
    EXPECT_EQ(parsed.protocol(), QAbstractSocket::IPv4Protocol);
    // Three dots confirm dotted IPv4 text, not just any form that setAddress accepts.
    EXPECT_EQ(address.count(u'.'), 3);
}

} // namespace
