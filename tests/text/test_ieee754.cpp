// Floating-point values from hexadecimal texts and register words.
#include "text/IEEE754.h"
#include "text/NumberText.h"

#include "HelperTestSupport.h"

#include <bit>
#include <cmath>

using namespace qr;

namespace {

TEST(HexToDouble, SixteenDigitsHighHalfFirst)
{
    // The first hex digit is the most significant one, and lower-case digits read the same.
    // 0000000000000001 is the smallest subnormal double.
    EXPECT_EQ(HexToDouble(u"3FF0000000000000"), 1.0);
    EXPECT_EQ(HexToDouble(u"C000000000000000"), -2.0);
    EXPECT_EQ(HexToDouble(u"3ff0000000000000"), 1.0);
    EXPECT_EQ(HexToDouble(u"400921FB54442D18"), 3.141592653589793);
    EXPECT_EQ(HexToDouble(u"0000000000000001"), 5e-324);
    EXPECT_TRUE(std::isnan(HexToDouble(u"7FF8000000000000")));
}

TEST(HexToDouble, WrongLengthOrDigit)
{
    // Texts with 15, 17 or no digits fail the length check, which reports EIEEEMath with its own
    // message. A bad digit or a space in a 16-character text throws EConvertError instead.
    for (const char16_t* bad : {u"3FF000000000000", u"3FF00000000000000", u""}) {
        // A try block is used here instead of thrownClass so that the message can be checked as
        // well as the class.
        try {
            HexToDouble(QStringView(bad));
            ADD_FAILURE() << "no exception";
        } catch (const AppException& e) {
            EXPECT_EQ(e.className(), QStringLiteral("EIEEEMath"));
            EXPECT_EQ(e.message(), QStringLiteral("Invalid hex string for HexToDouble"));
        }
    }
    EXPECT_EQ(test::thrownClass([] { HexToDouble(u"3FF000000000000G"); }), QStringLiteral("EConvertError"));
    EXPECT_EQ(test::thrownClass([] { HexToDouble(u"3FF00000 0000000"); }), QStringLiteral("EConvertError"));
}

TEST(FloatBin, HighWordFirst)
{
    // Each argument is a 16-bit word, high word first. 3DCCCCCD is the single closest to 0.1, and
    // written with 15 digits it shows its error.
    EXPECT_EQ(FloatBin(0x3F80, 0x0000), 1.0f);
    EXPECT_EQ(FloatBin(0xC120, 0x0000), -10.0f);
    EXPECT_EQ(FloatToStr(FloatBin(0x3DCC, 0xCCCD)), QStringLiteral("0.100000001490116"));
    EXPECT_EQ(FloatToStr(FloatBin(0x0000, 0x0000)), QStringLiteral("0"));
    // the same two words in the other order are another number
    EXPECT_NE(FloatBin(0x0000, 0x3F80), 1.0f);
}

TEST(DoubleBin, FirstPatternIsTheHighHalf)
{
    EXPECT_EQ(DoubleBin(0x3FF00000u, 0u), 1.0);
    EXPECT_EQ(DoubleBin(0x400921FBu, 0x54442D18u), HexToDouble(u"400921FB54442D18"));
}

TEST(DoubleBin, FourRegistersThroughTwoSingles)
{
    // registers r(a)..r(a+3) = 4009 21FB 5444 2D18, r(a) the most significant word
    const float x = FloatBin(0x4009, 0x21FB);
    // SingleBits takes each single's 32-bit pattern back, and DoubleBin joins the two patterns
    // into one 64-bit pattern.
    const float y = FloatBin(0x5444, 0x2D18);
    EXPECT_EQ(FloatToStr(DoubleBin(SingleBits(x), SingleBits(y))), QStringLiteral("3.14159265358979"));
    // a half whose pattern is a signalling NaN as a single passes unchanged
    const float nanHalf = FloatBin(0x7FA0, 0x0001);
    // The bits are compared because NaN never equals itself under ==. The check also shows that
    // passing through a float keeps the signalling pattern as it was, without setting its quiet
    // bit.
    EXPECT_EQ(std::bit_cast<quint64>(DoubleBin(SingleBits(nanHalf), 0u)), 0x7FA0000100000000ull);
}

} // namespace
