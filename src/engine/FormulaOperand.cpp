#include "engine/FormulaOperand.h"

#include "engine/ArithmeticErrors.h"
#include "engine/FormulaValue.h"
#include "text/DecimalDigits.h"
#include "text/NumberText.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace qr::formula {

const QString& Operand::text() const
{
    if (m_view) return *m_view;
    if (!m_hasText) {
        m_text = FloatToStr(m_number);
        m_hasText = true;
    }
    return m_text;
}

bool Operand::readText(long double& value) const
{
    if (m_leaf) {
        if (m_leaf->state == LeafReading::State::Unread) {
            m_leaf->state = formula::readNumber(*m_view, m_leaf->number) ? LeafReading::State::Number
                                                                         : LeafReading::State::NotNumber;
        }
        if (m_leaf->state != LeafReading::State::Number) return false;
        value = m_leaf->number;
        return true;
    }
    if (m_state == State::Unread)
        m_state = formula::readNumber(text(), m_number) ? State::Number : State::NotNumber;
    if (m_state != State::Number) return false;
    value = m_number;
    return true;
}

namespace {

// What reading the 15 digits FloatToStr writes for value gives, without the
// digits: the magnitude scaled by one exact power of ten into [10^14, 10^15)
// (that one operation rounds correctly and monotonically, and the whole
// numbers and halves there are exact), rounded to a whole number, and scaled
// back by one correctly rounded operation on exact operands - the value the
// digits' text reads as, whichever way it puts the decimal point. False when
// the scaled value falls on a half (the tie rule decides: the full
// conversion then) or the power of ten is out of the exact range.
bool quickReading(long double value, long double& reading)
{
    const long double magnitude = std::fabs(value);
    int k = 14 - extended::decimalExponentEstimate(extended::binaryExponent(magnitude) - 1);
    constexpr long double lo = ExactPowersOfTen[14], hi = ExactPowersOfTen[15];
    long double scaled = 0;
    for (int attempt = 0;; ++attempt) {
        if (attempt == 3 || k < -27 || k > 27) return false;
        scaled = k >= 0 ? magnitude * ExactPowersOfTen[size_t(k)] : magnitude / ExactPowersOfTen[size_t(-k)];
        if (scaled < lo) ++k;
        else if (scaled >= hi) --k;
        else break;
    }
    const long double rounded = extended::nearestWhole(scaled);
    if (std::fabs(scaled - rounded) == 0.5L) return false; // exact difference
    const long double r = k >= 0 ? rounded / ExactPowersOfTen[size_t(k)] : rounded * ExactPowersOfTen[size_t(-k)];
    reading = value < 0 ? -r : r;
    return true;
}

} // namespace

Operand roundedNumber(long double value)
{
    if (!std::isfinite(value)) throw overflowError();
    if (value == 0) return Operand::number(0.0L); // written "0", read as 0
    if (const long double m = std::fabs(value); m < 1e15L && m == extended::nearestWhole(m)) return Operand::number(value);
    std::uint64_t digits = 0;
    int decimals = 0;
    if (extended::shortDecimal(std::fabs(value), digits, decimals)) return Operand::number(value); // its own rounding
    if (long double reading = 0; quickReading(value, reading)) return Operand::number(reading);
    // The digits FloatToStr writes, read back as the number reading reads
    // them: one correctly rounded operation on exact operands, the same
    // value whichever way the text puts the decimal point.
    const DecimalDigits d = toDecimalDigits(value, 15);
    const int scale = d.exponent - int(d.digits.size());
    if (scale < -27 || scale > 27) return Operand::text(FloatToStr(value)); // rare: read from the text
    quint64 mantissa = 0;
    for (const char c : d.digits) mantissa = mantissa * 10 + quint64(c - '0');
    long double reading = static_cast<long double>(mantissa);
    reading = scale < 0 ? reading / ExactPowersOfTen[size_t(-scale)] : reading * ExactPowersOfTen[size_t(scale)];
    return Operand::number(d.negative ? -reading : reading);
}

} // namespace qr::formula
