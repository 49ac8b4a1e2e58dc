// The digits every number format starts from: correctly rounded from the
// exact binary value, checked against the C library's exact conversion over
// random values of every magnitude and over values placed next to the
// halfway points where a quick scaled estimate cannot decide alone.
#include "text/DecimalDigits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

using namespace qr;

namespace {

// glibc writes the exact value's digits, rounding ties to even; ties are
// left out below, where the formats round away from zero instead.
DecimalDigits reference(long double value, int precision, bool& tie)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.*Le", precision - 1, std::fabs(value));
    char wide[128];
    std::snprintf(wide, sizeof wide, "%.*Le", precision + 40, std::fabs(value));
    // a tie: the digit after the last kept one is 5 and nothing follows it
    const char* e = std::strchr(wide, 'e');
    const std::string after(static_cast<const char*>(wide + precision + 1), e);
    tie = after.size() > 1 && after[0] == '5' && after.find_first_not_of('0', 1) == std::string::npos;
    DecimalDigits n;
    n.negative = std::signbit(value);
    const char* x = std::strchr(buf, 'e');
    for (const char* p = buf; p < x; ++p)
        if (*p != '.') n.digits.push_back(*p);
    while (!n.digits.empty() && n.digits.back() == '0') n.digits.pop_back();
    n.exponent = std::atoi(x + 1) + 1;
    return n;
}

void expectSame(long double value, int precision)
{
    bool tie = false;
    const DecimalDigits want = reference(value, precision, tie);
    if (tie) return;
    const DecimalDigits got = toDecimalDigits(value, precision);
    ASSERT_EQ(got.digits, want.digits) << double(value) << " at " << precision;
    ASSERT_EQ(got.exponent, want.exponent) << double(value) << " at " << precision;
    ASSERT_EQ(got.negative, want.negative);
    if (static_cast<long double>(static_cast<double>(value)) == value) {
        const DecimalDigits d = toDecimalDigits(static_cast<double>(value), precision);
        ASSERT_EQ(d.digits, want.digits) << double(value) << " at " << precision;
        ASSERT_EQ(d.exponent, want.exponent);
    }
}

TEST(DecimalDigits, RandomValuesOfEveryMagnitude)
{
    std::mt19937_64 random(7);
    for (int i = 0; i < 100000; ++i) {
        // a random double pattern, and a random extended value
        const std::uint64_t bits = random();
        double d = 0;
        std::memcpy(&d, &bits, sizeof d);
        if (std::isfinite(d) && d != 0) expectSame(d, 15);
        const long double x = std::ldexp(static_cast<long double>(random() | (1ULL << 63)),
                                         int(random() % 600) - 300 - 63);
        expectSame(i % 2 ? x : -x, 1 + int(random() % 15));
    }
}

TEST(DecimalDigits, ValuesNextToHalfwayPoints)
{
    std::mt19937_64 random(11);
    for (int i = 0; i < 100000; ++i) {
        const int p = 1 + int(random() % 15);
        const long double n = std::floor(std::pow(10.0L, p - 1) + (random() % 1000000007ULL) % std::uint64_t(std::pow(10.0L, p - 1) * 9));
        const int k = int(random() % 40) - 20;
        long double half = (n + 0.5L) * std::pow(10.0L, k);
        // the extended neighbours of the (usually inexact) halfway value
        for (int step = -2; step <= 2; ++step) {
            long double v = half;
            for (int s = 0; s < std::abs(step); ++s) v = std::nextafter(v, step < 0 ? 0.0L : HUGE_VALL);
            expectSame(v, p);
            expectSame(static_cast<double>(v), p);
        }
    }
}

// Fractions over a power of two have as many digits as the power (0.5,
// 0.0625): where those fit the precision they are written as they are, where
// one more is needed they are rounded like any other value.
TEST(DecimalDigits, FractionsOverAPowerOfTwo)
{
    for (int j = 1; j <= 40; ++j)
        for (const std::uint64_t m : {1ULL, 3ULL, 5ULL, 57ULL, 999ULL, 123456789ULL, 9007199254740991ULL,
                                      18446744073709551615ULL})
            for (int p = 1; p <= 15; ++p) {
                const long double v = std::ldexp(static_cast<long double>(m), -j);
                expectSame(v, p);
                expectSame(-v, p);
                expectSame(v + 1000, p);
            }
}

} // namespace
