#pragma once
// The decimal digits of a binary floating-point value, as the number
// formatters work with them: value = 0.d1d2d3... x 10^exponent. Shared by the
// general format (FloatToStr) and the display masks (FormatFloat) so both
// round the same way.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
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

// Whole-number steps on the extended type without the library's floor,
// trunc or integer conversions: on x87 each of those switches the rounding
// mode twice, which costs more than the rest of a number's conversion.
namespace extended {

inline constexpr bool X87Layout = std::numeric_limits<long double>::digits == 64 && sizeof(long double) >= 10;

// The binary exponent e of a positive finite normal x, x in [2^(e-1), 2^e),
// as frexp gives it (a subnormal gives a far smaller e than frexp).
inline int binaryExponent(long double x)
{
    if constexpr (X87Layout) {
        unsigned char bytes[sizeof(long double)];
        std::memcpy(bytes, &x, sizeof bytes);
        return ((bytes[8] | (bytes[9] << 8)) & 0x7fff) - 16382;
    } else {
        int e = 0;
        std::frexp(x, &e);
        return e;
    }
}

// floor(e x log10(2)), exact for |e| <= 2620 (far beyond the exponents whose
// decimal scaling stays within ExactPowersOfTen).
inline int decimalExponentEstimate(int e) { return (e * 78913) >> 18; }

// The whole number nearest to x (a tie goes to the even one), for
// 0 <= x < 2^63: adding 2^63 leaves no bits below the units, so the
// addition itself rounds.
inline long double nearestWhole(long double x)
{
    if constexpr (X87Layout) {
        constexpr long double big = 9223372036854775808.0L; // 2^63
        return (x + big) - big;
    } else {
        return std::nearbyint(x);
    }
}

// A whole x with 0 <= x < 2^63 as an integer.
inline std::uint64_t wholeToUnsigned(long double x)
{
    if constexpr (X87Layout) {
        // x + 2^63 lies in [2^63, 2^64): its 64-bit significand is that sum
        const long double sum = x + 9223372036854775808.0L;
        std::uint64_t significand = 0;
        std::memcpy(&significand, &sum, sizeof significand);
        return significand - (std::uint64_t(1) << 63);
    } else {
        return std::uint64_t(x);
    }
}

// True when the positive finite x is n / 10^j exactly, with a whole n below
// 10^15 that does not end in 0 and 1 <= j <= 27: a fraction with a power of
// two below it and few digits (28.5, 0.0625, 7.25). Such an x is its own
// 15-digit rounding, and its digits are those of n, found without any
// floating-point step.
inline bool shortDecimal(long double x, std::uint64_t& n, int& j)
{
    if constexpr (X87Layout) {
        unsigned char bytes[sizeof(long double)];
        std::memcpy(bytes, &x, sizeof bytes);
        std::uint64_t significand = 0;
        std::memcpy(&significand, bytes, sizeof significand);
        const int biased = (bytes[8] | (bytes[9] << 8)) & 0x7fff;
        if (significand == 0 || biased == 0 || biased == 0x7fff || !(significand >> 63)) return false;
        const int zeros = std::countr_zero(significand);
        const std::uint64_t odd = significand >> zeros;
        const int power = biased - 16383 - 63 + zeros; // x = odd x 2^power
        if (power >= 0 || power < -27) return false;
        // odd / 2^-power = odd x 5^-power / 10^-power
        unsigned __int128 digits = odd;
        for (int k = power; k < 0; ++k) {
            digits *= 5;
            if (digits >= 1000000000000000ULL) return false;
        }
        n = std::uint64_t(digits);
        j = -power;
        return true;
    } else {
        (void)x, (void)n, (void)j;
        return false;
    }
}

} // namespace extended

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
