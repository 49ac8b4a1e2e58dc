// Written values become the register words the program reads back in the
// same order: by data type, protocol width and byte order.
#include "korvane/RegisterCodec.h"

#include <gtest/gtest.h>

using namespace qr::korvane;
using Form = WriteRequest::Form;

namespace {

// One row of the encoding table: data type name, function code, Enron and byte-swap flags, the
// text to write, the request form expected and its flattened payload. Only the ASCII string rows
// set length, the number of registers to fill.
struct Case {
    const char* type;
    int fc;
    bool enron;
    bool swap;
    const char* content;
    Form form;
    std::vector<quint32> expected; // words, longs or the bit
    int length = 0;
};

// Flattens a request so that one vector comparison covers every form: the coil bit first as 1 or
// 0, then the 16-bit words, then the 32-bit longs. Enron Float "1", for example, becomes the
// single long 0x3F800000.
std::vector<quint32> payload(const WriteRequest& r)
{
    std::vector<quint32> out;
    if (r.form == Form::Coil) out.push_back(r.bit ? 1 : 0);
    for (const quint16 w : r.words) out.push_back(w);
    for (const quint32 l : r.longs) out.push_back(l);
    return out;
}

} // namespace

// Worked rows: "-5" as signed 16-bit is 65536 - 5 = 65531. With Enron, unsigned "12.6" rounds to
// 13. Swapped 4660 (0x1234) becomes 0x3412. 305419896 (0x12345678) splits high word first into
// 0x1234, 0x5678, and Enron swapped gives 0x34127856. Modulo-10000 51234 puts 1234 in the first
// word and 5 in the second. ASCII "Hi!" with length 3 is padded with zero words, and "ABCDEFG"
// with length 2 keeps only four characters.
TEST(RegisterCodec, WordOrdersByDataType)
{
    const Case cases[] = {
        {"Boolean", 1, false, false, "1", Form::Coil, {1}},
        {"Boolean", 1, false, false, "OFF", Form::Coil, {0}},
        {"Boolean", 1, true, false, "true", Form::Coil, {1}},
        {"Integer 16-bit (signed)", 3, false, false, "-5", Form::Register, {65531}},
        {"Integer 16-bit (unsigned)", 3, false, false, "65531", Form::Register, {65531}},
        {"Integer 16-bit (unsigned)", 3, true, false, "12.6", Form::Register, {13}},
        {"Integer 16-bit (signed)", 3, false, true, "4660", Form::Register, {0x3412}},
        {"Integer 32-bit (signed)", 3, false, false, "-1", Form::Registers, {0xFFFF, 0xFFFF}},
        {"Integer 32-bit (signed)", 3, false, false, "305419896", Form::Registers, {0x1234, 0x5678}},
        {"Integer 32-bit (unsigned)", 3, false, false, "4294967295", Form::Registers, {0xFFFF, 0xFFFF}},
        {"Integer 32-bit (signed)", 3, true, false, "-2", Form::Enron, {0xFFFFFFFE}},
        {"Integer 32-bit (unsigned)", 3, true, true, "305419896", Form::Enron, {0x34127856}},
        // Float: high word first; "Float 32-bit (signed)": low word first.
        {"Float", 3, false, false, "1", Form::Registers, {0x3F80, 0x0000}},
        {"Float 32-bit (signed)", 3, false, false, "1", Form::Registers, {0x0000, 0x3F80}},
        {"Float", 3, true, false, "1", Form::Enron, {0x3F800000}},
        {"Float 32-bit (signed)", 3, true, false, "1", Form::Enron, {0x00003F80}},
        {"Float", 3, false, true, "-2.5", Form::Registers, {0x20C0, 0x0000}},
        {"Double", 3, false, false, "1", Form::Registers, {0x3FF0, 0, 0, 0}},
        {"Double", 3, false, false, "-0.1", Form::Registers, {0xBFB9, 0x9999, 0x9999, 0x999A}},
        // Enron Double: register a holds the low half, a+1 the high half, each
        // with its words swapped.
        {"Double", 3, true, false, "-0.1", Form::Enron, {0x999A9999, 0x9999BFB9}},
        {"Modulo-10000 Points", 3, false, false, "51234", Form::Registers, {1234, 5}},
        {"Modulo-10000 Points", 3, true, false, "51234", Form::Enron, {(1234u << 16) | 5u}},
        {"ASCII Strings", 3, false, false, "Hi!", Form::Registers, {0x4869, 0x2100, 0x0000}, 3},
        {"ASCII Strings", 3, false, false, "ABCDEFG", Form::Registers, {0x4142, 0x4344}, 2},
    };
    for (const Case& c : cases) {
        // Every row writes to address 100, so the address check below is the same for all rows.
        const auto r = encodeWrite(QString::fromUtf8(c.type), c.fc, 100, c.length, c.enron, c.swap, QString::fromUtf8(c.content));
        // ASSERT ends the test at the first refused row and prints the codec's error text.
        ASSERT_TRUE(r.request.has_value()) << c.type << " " << c.content << ": " << r.error.toStdString();
        EXPECT_EQ(r.request->form, c.form) << c.type << " " << c.content;
        EXPECT_EQ(r.request->address, 100);
        // The failure message names the flags, because several rows differ only in Enron or swap.
        EXPECT_EQ(payload(*r.request), c.expected) << c.type << " " << c.content << (c.enron ? " enron" : "")
                                                   << (c.swap ? " swapped" : "");
    }
}

// Every row here must give no request and a non-empty error. Limits probed: 32768 is one past the
// signed 16-bit maximum, 4294967296 is 2^32, and 1e39 is beyond float range. Function codes 2 and
// 4 are read-only, a type that does not match its function code is refused, and ASCII is refused
// at length 0 and at 124.
TEST(RegisterCodec, RefusesWhatCannotBeWritten)
{
    const struct {
        const char* type;
        int fc;
        const char* content;
        int length;
    } refused[] = {
        {"Integer 16-bit (signed)", 3, "abc", 0},
        {"Integer 16-bit (signed)", 3, "", 0},
        {"Integer 16-bit (signed)", 3, "32768", 0},
        {"Integer 16-bit (unsigned)", 3, "-1", 0},
        {"Integer 32-bit (unsigned)", 3, "4294967296", 0},
        {"Modulo-10000 Points", 3, "-1", 0},
        {"Float", 3, "nan", 0},
        {"Float", 3, "1e39", 0},
        {"Double", 3, "inf", 0},
        {"Boolean", 1, "maybe", 0},
        {"Boolean", 2, "1", 0},                 // discrete inputs cannot be written
        {"Integer 16-bit (signed)", 4, "1", 0}, // nor input registers
        {"Boolean", 3, "1", 0},
        {"Float", 1, "1", 0},
        {"ASCII Strings", 3, "x", 0},
        {"ASCII Strings", 3, "x", 124},
        {"Function Date", 3, "1", 0},
    };
    for (const auto& c : refused) {
        const auto r = encodeWrite(QString::fromUtf8(c.type), c.fc, 100, c.length, false, false, QString::fromUtf8(c.content));
        EXPECT_FALSE(r.request.has_value()) << c.type << " fc " << c.fc << " \"" << c.content << "\"";
        EXPECT_FALSE(r.error.isEmpty());
    }
    // A Double takes four registers, so starting at 65533 it would reach 65536, past the 16-bit
    // address range.
    EXPECT_FALSE(encodeWrite(QStringLiteral("Double"), 3, 65533, 0, false, false, QStringLiteral("1")).request);
    // A negative address is refused even though the value itself is valid.
    EXPECT_FALSE(encodeWrite(QStringLiteral("Integer 16-bit (signed)"), 3, -1, 0, false, false, QStringLiteral("1")).request);
}
