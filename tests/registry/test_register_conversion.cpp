/*
 * These tests check how register answers are turned into value text, and which register addresses
 * a read needs, for each value kind, register width and function code. `registerValueText` returns
 * no value when answers are missing or a float is not finite. For a combination it cannot read, it
 * still returns a text, "0" or "00". `planRegisterReads` returns message None and no addresses
 * when a kind cannot be read. A width of 16 means one 16-bit word per answer; a width of 32
 * (Enron) means one 32-bit answer per value half or whole.
 */
#include "common/ValueKind.h"
#include "registry/RegisterConversion.h"

#include <gtest/gtest.h>

using namespace qr;

namespace {
constexpr int Std = 16;
constexpr int Enron = 32;
// The conversion functions take the kind as an int index, the same index used into
// `valueKindTexts()`.
int k(ValueKind v) { return int(v); }
} // namespace

TEST(RegisterConversion, ValueTextsByKindWidthAndFunctionCode)
{
    struct Case {
        const char* what;
        ValueKind kind;
        int width, fc;
        QVector<quint32> answers;
        const char* text;
    };
    // With 32-bit Enron registers, a whole float arrives in one answer. This is the
    // single-precision pattern that reads as 1.
    const quint32 oneEnron = 0x3F800000u;
    // Worked numbers: 65531 read as signed 16 bits is -5, padded to at least two digits as "-05".
    // For modulo 10000, {1234, 5} gives 5 × 10000 + 1234 = 51234, and the Enron form carries 1234
    // in the high half. The 0x3DCC, 0xCCCD float is single-precision 0.1, printed with the digits
    // of its widened double value.
    const Case cases[] = {
        {"signed 16", ValueKind::Int16, Std, 3, {65531}, "-05"},
        {"unsigned 16", ValueKind::UInt16, Std, 3, {65531}, "65531"},
        {"two digits at least", ValueKind::UInt16, Std, 4, {5}, "05"},
        {"zero", ValueKind::Int16, Std, 3, {0}, "00"},
        {"answer taken as 16 bits", ValueKind::UInt16, Std, 3, {0x10005}, "05"},
        {"signed 32", ValueKind::Int32, Std, 3, {65535, 65535}, "-01"},
        {"unsigned 32", ValueKind::UInt32, Std, 3, {65535, 65535}, "4294967295"},
        {"signed 32 enron", ValueKind::Int32, Enron, 3, {0xFFFFFFFEu}, "-02"},
        {"float high word first", ValueKind::Float, Std, 3, {16256, 0}, "1"},
        {"float 32 signed low word first", ValueKind::Float32Signed, Std, 3, {0, 16256}, "1"},
        {"float single precision shown", ValueKind::Float, Std, 3, {0x3DCC, 0xCCCD}, "0.100000001490116"},
        {"float enron unchanged", ValueKind::Float, Enron, 3, {oneEnron}, "1"},
        {"float 32 signed enron halves swapped", ValueKind::Float32Signed, Enron, 3, {0x00003F80u}, "1"},
        {"modulo 10000", ValueKind::Modulo10000, Std, 3, {1234, 5}, "51234"},
        {"modulo 10000 enron", ValueKind::Modulo10000, Enron, 3, {(1234u << 16) | 5u}, "51234"},
        {"double", ValueKind::Double, Std, 3, {16368, 0, 0, 0}, "1"},
        {"double negative", ValueKind::Double, Std, 4, {0xC000, 0, 0, 0}, "-2"},
        {"boolean coil", ValueKind::Boolean, Std, 1, {1}, "1"},
        {"boolean enron fc2 unsupported", ValueKind::Boolean, Enron, 2, {}, "0"},
        {"32 bit on fc1 unsupported", ValueKind::Int32, Std, 1, {}, "00"},
        {"width 0 unsupported", ValueKind::Float, 0, 3, {}, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto text = registerValueText(k(c.kind), c.width, c.fc, c.answers);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(text->toStdString(), c.text);
    }
}

TEST(RegisterConversion, ReadsPlannedPerKind)
{
    struct Case {
        ValueKind kind;
        int width, fc;
        ReadMessage message;
        QVector<int> addresses;
    };
    const Case cases[] = {
        {ValueKind::Boolean, Std, 2, ReadMessage::MyFC2, {10}},
        {ValueKind::Boolean, Enron, 1, ReadMessage::MyEnCoil, {10}},
        {ValueKind::Int16, Enron, 3, ReadMessage::MyEn16, {10}},
        {ValueKind::UInt32, Std, 4, ReadMessage::MyFC4, {10, 11}},
        {ValueKind::Double, Std, 3, ReadMessage::MyFC3, {10, 11, 12, 13}},
        {ValueKind::Double, Enron, 3, ReadMessage::MyEn32, {10, 11}},
        {ValueKind::AsciiString, Std, 3, ReadMessage::None, {}},
        {ValueKind::Int16, Std, 1, ReadMessage::None, {}},
    };
    for (const Case& c : cases) {
        // Address 10 is the base. A plan lists one address per register read: two for 32-bit
        // kinds, four for Double on 16-bit registers, and half as many on Enron.
        const RegisterReads r = planRegisterReads(k(c.kind), c.width, c.fc, 10);
        EXPECT_EQ(r.message, c.message) << valueKindTexts()[k(c.kind)].toStdString();
        EXPECT_EQ(r.addresses, c.addresses);
    }
}

TEST(RegisterConversion, NonFinitePatternsAreSkipped)
{
    // These are the single-precision patterns for infinity and NaN. They give no value rather than
    // a text.
    EXPECT_FALSE(registerValueText(k(ValueKind::Float), Std, 3, {0x7F80, 0}).has_value());
    EXPECT_FALSE(registerValueText(k(ValueKind::Float), Std, 3, {0x7FC0, 0}).has_value());
    // With Int16 on function code 3, missing answers give no value. An unsupported combination
    // with no answers gives "00" instead.
    EXPECT_FALSE(registerValueText(k(ValueKind::Int16), Std, 3, {}).has_value()) << "missing answers";
}
