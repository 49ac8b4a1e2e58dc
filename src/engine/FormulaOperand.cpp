#include "engine/FormulaOperand.h"

#include "engine/ArithmeticErrors.h"
#include "engine/FormulaValue.h"
#include "text/DecimalDigits.h"
#include "text/NumberText.h"

#include <array>
#include <cmath>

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

bool Operand::readNumber(long double& value) const
{
    if (m_state == State::Unread)
        m_state = formula::readNumber(text(), m_number) ? State::Number : State::NotNumber;
    if (m_state != State::Number) return false;
    value = m_number;
    return true;
}

Operand computedNumber(long double value)
{
    if (!std::isfinite(value)) throw overflowError();
    if (value == 0) return Operand::number(0.0L); // written "0", read as 0
    if (std::fabs(value) < 1e15L && value == std::trunc(value)) return Operand::number(value);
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
