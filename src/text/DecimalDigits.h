#pragma once
// The decimal digits of a binary floating-point value, as the number
// formatters work with them: value = 0.d1d2d3... x 10^exponent. Shared by the
// general format (FloatToStr) and the display masks (FormatFloat) so both
// round the same way.
#include <array>
#include <string>

namespace qr {

// 10^0 .. 10^27, every one exact in the extended type, so one multiplication
// or division by them rounds exactly as a full decimal conversion would.
inline constexpr std::array<long double, 28> ExactPowersOfTen = [] {
    std::array<long double, 28> p{};
    long double x = 1;
    for (auto& e : p) {
        e = x;
        x *= 10;
    }
    return p;
}();

struct DecimalDigits {
    std::string digits; // significant digits, no trailing zeros; empty for zero
    int exponent = 0;   // position of the decimal point relative to digits
    bool negative = false;

    bool isZero() const { return digits.empty(); }
};

// The digits of a finite value rounded once, from its exact binary value, to
// `precision` significant digits (1 to 15); an exact tie rounds away from
// zero. So 0.1f gives 100000001490116, 2.5 at one digit gives 3, and a double
// just below 4025.510430765195 keeps ...519 rather than taking a detour
// through 18 digits that would round it up. The extended type keeps its full
// range: 1E600 gives 1 with exponent 601.
DecimalDigits toDecimalDigits(double value, int precision);
DecimalDigits toDecimalDigits(long double value, int precision);

// Keeps the digits down to 10^-decimals, rounding half up (away from zero);
// a value that rounds below that position becomes zero.
void roundToDecimals(DecimalDigits& number, int decimals);

} // namespace qr
