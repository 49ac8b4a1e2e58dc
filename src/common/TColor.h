#pragma once
// Colours are stored as integers 0x00BBGGRR (blue in the high byte).
#include <QColor>

namespace qr {

inline QColor fromTColor(qint64 c)
{
    if (c < 0 || c > 0xFFFFFF) return QColor(0xF0, 0xF0, 0xF0); // system colours: the window face
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

inline qint64 toTColor(const QColor& c) { return qint64(c.red()) | (qint64(c.green()) << 8) | (qint64(c.blue()) << 16); }

} // namespace qr
