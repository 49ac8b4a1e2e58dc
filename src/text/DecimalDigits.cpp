#include "text/DecimalDigits.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace qr {

namespace {

void dropTrailingZeros(DecimalDigits& n)
{
    while (!n.digits.empty() && n.digits.back() == '0') n.digits.pop_back();
    if (n.digits.empty()) n.exponent = 0;
}

// Keeps the first `keep` digits, rounding half up on the next one.
void keepDigits(DecimalDigits& n, int keep)
{
    const int len = int(n.digits.size());
    if (keep >= len) {
        dropTrailingZeros(n);
        return;
    }
    if (keep < 0) {
        n.digits.clear();
        n.exponent = 0;
        return;
    }
    const bool up = n.digits[size_t(keep)] >= '5';
    n.digits.resize(size_t(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && n.digits[size_t(i)] == '9') n.digits[size_t(i--)] = '0';
        if (i >= 0) {
            ++n.digits[size_t(i)];
        } else {
            n.digits.insert(n.digits.begin(), '1');
            ++n.exponent;
        }
    }
    dropTrailingZeros(n);
}

} // namespace

DecimalDigits toDecimalDigits(double value, int precision)
{
    DecimalDigits n;
    n.negative = std::signbit(value) && value != 0;
    if (value == 0 || !std::isfinite(value)) return n;
    char buf[48];
    // d.ddddddddddddddddde[+-]x : 18 significant digits
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 17);
    const char* e = std::find(buf, res.ptr, 'e');
    for (const char* p = buf; p < e; ++p)
        if (*p != '.') n.digits.push_back(*p);
    int exp10 = 0;
    const char* q = e + 1;
    if (*q == '+') ++q;
    std::from_chars(q, res.ptr, exp10);
    n.exponent = exp10 + 1;
    keepDigits(n, std::clamp(precision, 1, 15));
    return n;
}

void roundToDecimals(DecimalDigits& number, int decimals)
{
    if (number.isZero()) return;
    keepDigits(number, number.exponent + decimals);
}

} // namespace qr
