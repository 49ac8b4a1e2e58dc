#pragma once
// A value on its way through the evaluation of a tree. Every value is a text,
// but the result of an arithmetic operation is carried as the number its text
// reads as, and written out only when something needs the text (a text
// comparison, a function's parameter, the formula's result). The operations
// that read it as a number get that number without reading a text.
#include "text/DecimalDigits.h"

#include <QString>
#include <cmath>
#include <cstdint>

namespace qr::formula {

// The number reading of a leaf's text, kept with the leaf so that a tree
// evaluated again reads a text only when it changed. The owner resets it
// whenever the text changes.
struct LeafReading {
    enum class State : unsigned char { Unread, Number, NotNumber };
    mutable State state = State::Unread;
    mutable long double number = 0;
    void reset() { state = State::Unread; }
};

class Operand {
public:
    // A text as it is (a leaf, a function's result, a Boolean).
    static Operand text(QString t)
    {
        Operand o;
        o.m_text = std::move(t);
        o.m_state = State::Unread;
        return o;
    }
    // A text that outlives the operand (a leaf of the tree being evaluated),
    // used in place without a copy.
    static Operand view(const QString& t)
    {
        Operand o;
        o.m_view = &t;
        o.m_state = State::Unread;
        return o;
    }
    // The same with the leaf's kept number reading of t.
    static Operand leaf(const QString& t, const LeafReading& reading)
    {
        Operand o;
        o.m_view = &t;
        o.m_leaf = &reading;
        o.m_state = State::Unread;
        return o;
    }
    // An arithmetic result: its text is the general number format of value,
    // and that text reads as `reading` (value rounded to the digits written).
    static Operand number(long double reading)
    {
        Operand o;
        o.m_number = reading;
        o.m_state = State::Number;
        o.m_hasText = false;
        o.m_computed = true;
        return o;
    }

    const QString& text() const;
    // The text, moved out of an operand that is no longer needed.
    QString takeText() &&
    {
        if (m_view) return *m_view;
        text();
        return std::move(m_text);
    }
    // The number reading of the text; false when it is no number. A reading
    // already made (a computed number, a leaf read before) is taken in line.
    bool readNumber(long double& value) const
    {
        if (m_leaf) {
            if (m_leaf->state != LeafReading::State::Number) return readText(value);
            value = m_leaf->number;
            return true;
        }
        if (m_state != State::Number) return readText(value);
        value = m_number;
        return true;
    }
    // True for an arithmetic result, whose text is never "INF", "TRUE" or
    // "FALSE".
    bool isComputedNumber() const { return m_computed; }

private:
    bool readText(long double& value) const;

    enum class State { Unread, Number, NotNumber };
    mutable QString m_text;
    const QString* m_view = nullptr; // the text when it is viewed in place
    const LeafReading* m_leaf = nullptr; // the viewed leaf's kept reading
    mutable long double m_number = 0;
    mutable State m_state = State::Unread;
    mutable bool m_hasText = true;
    bool m_computed = false;
};

// The number a result's text reads as: value rounded to 15 significant
// digits, exactly as reading its general-format text gives it. Raises the
// overflow error beyond the extended range.
Operand roundedNumber(long double value);

// The same, in line for the results that are their own rounding (whole
// numbers below 10^15, fractions over a power of two with few digits), so
// that the common result stays in the registers it was computed in.
inline Operand computedNumber(long double value)
{
    const long double m = std::fabs(value);
    if (m < 1e15L && m == extended::nearestWhole(m)) return Operand::number(value == 0 ? 0.0L : value); // "0" reads as 0
    std::uint64_t digits = 0;
    int decimals = 0;
    if (m < 1e15L && extended::shortDecimal(m, digits, decimals)) return Operand::number(value);
    return roundedNumber(value);
}

} // namespace qr::formula
