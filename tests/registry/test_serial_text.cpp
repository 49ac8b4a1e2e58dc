// The receive buffer alone: where a text starts and ends, the 64 KiB cap and
// the banner caption of a port error.
#include "registry/SerialText.h"
#include "text/DayCount.h"

#include <gtest/gtest.h>
#include <ostream>
#include <vector>

namespace qr::test {
namespace {

struct Reception {
    const char* name;
    std::vector<QByteArray> chunks;
    QString text; // the buffer after the last chunk
    int tag;
};

void PrintTo(const Reception& r, std::ostream* os) { *os << r.name; }

class SerialTextReception : public ::testing::TestWithParam<Reception> {};

TEST_P(SerialTextReception, BufferHoldsOneTextUpToItsCarriageReturn)
{
    SerialText buffer;
    for (const QByteArray& c : GetParam().chunks) buffer.ComPortRxChar(c);
    EXPECT_EQ(buffer.text(), GetParam().text);
    EXPECT_EQ(buffer.Tag, GetParam().tag);
}

INSTANTIATE_TEST_SUITE_P(
    Chunks, SerialTextReception,
    ::testing::Values(
        Reception{"AppendedUntilTheCarriageReturn", {"12.5", "0\r"}, QStringLiteral("12.50\r"), 0},
        Reception{"NextChunkStartsAgain", {"12.5", "0\r", "7"}, QStringLiteral("7"), 1},
        Reception{"TextAfterTheReturnStaysUntilTheNextChunk", {"A\rB"}, QStringLiteral("A\rB"), 0},
        Reception{"LineFeedsAloneDoNotEndAText", {"1\n", "2\n"}, QStringLiteral("1\n2\n"), 1},
        Reception{"CrLfEndsTheText", {"10,20,30\r\n", "4"}, QStringLiteral("4"), 1},
        // one byte one character: bytes above 127 are kept, not dropped
        Reception{"BytesAreCharacters", {QByteArray("\xB0" "C", 2), QByteArray("\xE9\r", 2)},
                  QString::fromLatin1("\xB0" "C\xE9\r"), 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SerialTextCap, OldestTextIsDroppedBeyond64KiB)
{
    SerialText buffer;
    // a device that never ends its line: 70 chunks of 1000 characters
    for (int i = 0; i < 70; ++i) buffer.ComPortRxChar(QByteArray(1000, char('a' + i % 26)));
    ASSERT_EQ(buffer.text().size(), SerialText::Capacity);
    EXPECT_EQ(buffer.Tag, 1);
    EXPECT_TRUE(buffer.text().endsWith(QString(1000, QChar('a' + 69 % 26))));
    // the newest 65536 characters, in order: 65 whole chunks and the tail of one
    EXPECT_EQ(buffer.text().left(536), QString(536, QChar('a' + 4 % 26)));

    // the line still ends at its carriage return and the next text starts fresh
    buffer.ComPortRxChar(QByteArray("end\r"));
    EXPECT_EQ(buffer.Tag, 0);
    EXPECT_TRUE(buffer.text().endsWith(QStringLiteral("end\r")));
    EXPECT_EQ(buffer.text().size(), SerialText::Capacity);
    buffer.ComPortRxChar(QByteArray("9"));
    EXPECT_EQ(buffer.text(), QStringLiteral("9"));

    // one chunk larger than the cap whose carriage return falls in the dropped part
    QByteArray big = "x\r" + QByteArray(SerialText::Capacity + 10, 'y');
    buffer.ComPortRxChar(big);
    EXPECT_EQ(buffer.text(), QString(SerialText::Capacity, QChar('y')));
    EXPECT_EQ(buffer.Tag, 0) << "the text did end; the next chunk starts a new one";
}

TEST(SerialTextClear, EmptiesTheTextWhateverTheState)
{
    SerialText buffer;
    buffer.ComPortRxChar(QByteArray("12"));
    buffer.clear();
    EXPECT_EQ(buffer.text(), QString());
    buffer.ComPortRxChar(QByteArray("3\r"));
    EXPECT_EQ(buffer.text(), QStringLiteral("3\r"));
}

TEST(SerialTextError, CaptionCarriesTheTimeToTheMillisecond)
{
    const double at = toDayCount(QDate(2026, 12, 13), QTime(10, 15, 2, 123));
    EXPECT_EQ(SerialText::errorCaption(at), QStringLiteral("10:15:02:123 Communication to COM Is Error..!"));
}

} // namespace
} // namespace qr::test
