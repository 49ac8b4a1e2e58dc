#pragma once
// Colours are stored as integers 0x00BBGGRR (blue in the high byte), plus
// special values the colour columns also hold: "none" (0x1FFFFFFF), "default"
// (0x20000000) and the system colours 0xFF0000nn (negative as a 32-bit
// integer, e.g. -16777201 is the button face), nn being the system colour
// index.
#include <QColor>
#include <QGuiApplication>
#include <QPalette>

namespace qr {

inline constexpr qint64 TColorNone = 0x1FFFFFFF;    // transparent
inline constexpr qint64 TColorDefault = 0x20000000; // the control's own default: painted as transparent

// The palette colour of a system colour index (low byte of 0xFF0000nn).
inline QColor systemTColor(int index)
{
    if (!qGuiApp) return QColor(0xF0, 0xF0, 0xF0);
    const QPalette pal = QGuiApplication::palette();
    switch (index) {
    case 1: case 12: case 16: return pal.color(QPalette::Dark);           // desktop, app workspace, button shadow
    case 2: case 13: case 27: case 29: return pal.color(QPalette::Highlight); // captions, highlight, menu highlight
    case 3: case 28: return pal.color(QPalette::Mid);                     // inactive caption
    case 4: case 30: return pal.color(QPalette::Window);                  // menu, menu bar
    case 5: return pal.color(QPalette::Base);                             // window background
    case 6: case 21: return pal.color(QPalette::Shadow);                  // window frame, 3-D dark shadow
    case 7: case 19: return pal.color(QPalette::WindowText);              // menu text, inactive caption text
    case 8: return pal.color(QPalette::Text);                             // window text
    case 9: case 14: return pal.color(QPalette::HighlightedText);         // caption text, highlight text
    case 17: return pal.color(QPalette::Disabled, QPalette::Text);        // grey text
    case 18: return pal.color(QPalette::ButtonText);
    case 20: return pal.color(QPalette::Light);                           // button highlight
    case 22: return pal.color(QPalette::Midlight);                        // 3-D light
    case 23: return pal.color(QPalette::ToolTipText);                     // info text
    case 24: return pal.color(QPalette::ToolTipBase);                     // info background
    case 26: return pal.color(QPalette::Link);                            // hot light
    default: return pal.color(QPalette::Button);                          // button face, scroll bar, borders, unknown
    }
}

inline QColor fromTColor(qint64 c)
{
    if (c >= 0 && c <= 0xFFFFFF) return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
    if (c == TColorNone || c == TColorDefault) return QColor(Qt::transparent);
    return systemTColor(int(c & 0xFF)); // system colours, negative or 0xFF0000nn
}

inline qint64 toTColor(const QColor& c) { return qint64(c.red()) | (qint64(c.green()) << 8) | (qint64(c.blue()) << 16); }

} // namespace qr
