#include "text/DecimalDigits.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>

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

// Reads "d.ddd...e[+-]x" as written by std::to_chars in scientific form.
DecimalDigits fromScientific(const char* first, const char* last)
{
    DecimalDigits n;
    const char* e = std::find(first, last, 'e');
    for (const char* p = first; p < e; ++p)
        if (*p != '.') n.digits.push_back(*p);
    int exp10 = 0;
    const char* q = e + 1;
    if (q < last && *q == '+') ++q;
    std::from_chars(q, last, exp10);
    n.exponent = exp10 + 1;
    return n;
}

using u128 = unsigned __int128;

// True when the positive finite value equals digits x 10^(exponent - digits'
// length) exactly. value = M x 2^E with M odd; the decimal = T x 2^s x 5^s
// with T = Todd x 2^a. Equal when E = a + s and the odd parts agree, which
// needs only small powers of five because both M and T are below 2^64.
template <typename T>
bool equalsExactly(T value, const DecimalDigits& n)
{
    int e2 = 0;
    const T fraction = std::frexp(value, &e2); // value = fraction x 2^e2, fraction in [0.5, 1)
    std::uint64_t m = std::uint64_t(std::ldexp(fraction, 64));
    int mExp = e2 - 64;
    const int mZeros = std::countr_zero(m);
    m >>= mZeros;
    mExp += mZeros;

    std::uint64_t t = 0;
    for (char c : n.digits) t = t * 10 + std::uint64_t(c - '0');
    if (t == 0) return false;
    const int s = n.exponent - int(n.digits.size());
    const int tZeros = std::countr_zero(t);
    t >>= tZeros;
    if (mExp != tZeros + s) return false;

    const int k = s < 0 ? -s : s;
    if (k > 27) return false; // 5^28 exceeds every odd part here
    u128 five = 1;
    for (int i = 0; i < k; ++i) five *= 5;
    return s >= 0 ? u128(m) == u128(t) * five : u128(m) * five == u128(t);
}

// The common case without the library's exact conversion: the magnitude
// scaled by one exact power of ten into [10^(p-1), 10^p). That one operation
// rounds correctly and monotonically, and the whole numbers and halves there
// are exact in the extended type, so the scaled value lies on the same side
// of each halfway point as the exact one, or on it. Only on it is the
// rounding undecided: false then, and for magnitudes the exact powers do not
// reach.
bool quickDigits(long double magnitude, int p, DecimalDigits& n)
{
    std::uint64_t whole = 0;
    int j = 0;
    if (extended::shortDecimal(magnitude, whole, j)) {
        char buf[24];
        const auto res = std::to_chars(buf, buf + sizeof buf, whole);
        const int length = int(res.ptr - buf);
        if (length <= p) { // no digit to round away
            n.digits.assign(buf, res.ptr);
            n.exponent = length - j;
            return true;
        }
    }
    const int e10 = extended::decimalExponentEstimate(extended::binaryExponent(magnitude) - 1);
    const long double lo = ExactPowersOfTen[size_t(p - 1)], hi = ExactPowersOfTen[size_t(p)];
    int k = p - 1 - e10;
    long double scaled = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (k < -27 || k > 27) return false;
        scaled = k >= 0 ? magnitude * ExactPowersOfTen[size_t(k)] : magnitude / ExactPowersOfTen[size_t(-k)];
        if (scaled < lo) ++k;
        else if (scaled >= hi) --k;
        else break;
    }
    if (scaled < lo || scaled >= hi) return false;
    const long double nearest = extended::nearestWhole(scaled);
    if (std::fabs(scaled - nearest) == 0.5L) return false; // exact difference
    const std::uint64_t rounded = extended::wholeToUnsigned(nearest);
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, rounded);
    n.digits.assign(buf, res.ptr);
    n.exponent = int(res.ptr - buf) - k;
    dropTrailingZeros(n);
    return true;
}

template <typename T>
DecimalDigits digitsOf(T value, int precision)
{
    DecimalDigits n;
    n.negative = std::signbit(value) && value != 0;
    if (value == 0 || !std::isfinite(value)) return n;
    const T magnitude = std::fabs(value);
    const int p = std::clamp(precision, 1, 15);
    if (quickDigits(static_cast<long double>(magnitude), p, n)) return n;
    char buf[64];
    // One digit more than asked, correctly rounded from the exact value.
    // Rounding that text again is exact unless its last digit is a 5: only
    // then can the second rounding differ from rounding the exact value.
    auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, p);
    DecimalDigits wide = fromScientific(buf, res.ptr);
    if (wide.digits.back() != '5' || equalsExactly(magnitude, wide)) {
        // an exact tie rounds away from zero, as keepDigits does
        wide.negative = n.negative;
        keepDigits(wide, p);
        return wide;
    }
    res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, p - 1);
    DecimalDigits exact = fromScientific(buf, res.ptr);
    exact.negative = n.negative;
    dropTrailingZeros(exact);
    return exact;
}

} // namespace

DecimalDigits toDecimalDigits(double value, int precision) { return digitsOf(value, precision); }
DecimalDigits toDecimalDigits(long double value, int precision) { return digitsOf(value, precision); }

void roundToDecimals(DecimalDigits& number, int decimals)
{
    if (number.isZero()) return;
    keepDigits(number, number.exponent + decimals);
}

} // namespace qr
