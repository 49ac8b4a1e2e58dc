#pragma once
// The decimal digits of a double, as the number formatters work with them:
// value = 0.d1d2d3... x 10^exponent. Shared by the general format (FloatToStr)
// and the display masks (FormatFloat) so both round the same way.
#include <string>

namespace qr {

struct DecimalDigits {
    std::string digits; // significant digits, no trailing zeros; empty for zero
    int exponent = 0;   // position of the decimal point relative to digits
    bool negative = false;

    bool isZero() const { return digits.empty(); }
};

// The digits of a finite value rounded to `precision` significant digits
// (1 to 15). The value is first written with 18 significant digits, as the
// extended-precision conversion does, and that text is rounded half up, so
// 0.1f gives 100000001490116 and 2.5 at one digit gives 3.
DecimalDigits toDecimalDigits(double value, int precision);

// Keeps the digits down to 10^-decimals, rounding half up (away from zero);
// a value that rounds below that position becomes zero.
void roundToDecimals(DecimalDigits& number, int decimals);

} // namespace qr
