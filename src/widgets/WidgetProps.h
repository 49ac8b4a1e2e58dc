#pragma once
// Small building blocks shared by the painted controls: compare-before-write
// for plain properties and a colour property that keeps the stored integer.
#include "common/TColor.h"

#include <QColor>

namespace qr {

// Writes value into field when they differ. True when it changed, so that the
// caller repaints only then.
template <class T>
bool changeValue(T& field, const T& value)
{
    if (field == value) return false;
    field = value;
    return true;
}

// A colour property as the configuration stores it (0x00BBGGRR or one of the
// special values of common/TColor.h). The integer is read back unchanged; the
// painted colour is resolved once, when the value is set.
class StoredColor {
public:
    explicit StoredColor(qint64 value = 0) : m_value(value), m_color(fromTColor(value)) {}

    // False (and nothing changes) when value is the one already held.
    bool set(qint64 value)
    {
        if (value == m_value) return false;
        m_value = value;
        m_color = fromTColor(value);
        return true;
    }
    qint64 value() const { return m_value; }
    const QColor& color() const { return m_color; }
    bool visible() const { return m_color.alpha() != 0; }

private:
    qint64 m_value;
    QColor m_color;
};

} // namespace qr
