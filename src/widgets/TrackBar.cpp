/*
 * Paints a track bar that only shows a value. Setters store through changeValue and repaint only
 * on a change. Changing either end of the scale clamps the position onto the new scale, even a
 * reversed one. paintEvent and thumbCentre both get the thumb's size and its travel a..b from
 * layoutOf, so the reported centre matches the painted thumb. Drawing is done as if horizontal,
 * and the painter is turned for vertical bars.
 */
#include "widgets/TrackBar.h"

#include "widgets/ValueRange.h"

#include <QPainter>
#include <QTransform>
#include <cmath>

namespace qr {

TrackBar::TrackBar(QWidget* parent) : QWidget(parent) {}

void TrackBar::setOrientation(Qt::Orientation o)
{
    if (changeValue(m_orientation, o)) update();
}

void TrackBar::setMinValue(int v)
{
    if (!changeValue(m_min, v)) return;
    // Keeps the position on the scale: a position of 80 becomes 50 when the maximum is set to 50.
    m_position = clampToScale(m_position, m_min, m_max);
    update();
}

void TrackBar::setMaxValue(int v)
{
    if (!changeValue(m_max, v)) return;
    m_position = clampToScale(m_position, m_min, m_max);
    update();
}

void TrackBar::setPosition(int v)
{
    if (changeValue(m_position, clampToScale(v, m_min, m_max))) update();
}

void TrackBar::setFrequency(int units)
{
    // At least 1, because paintEvent divides the span by the frequency to count the ticks.
    if (changeValue(m_frequency, std::max(1, units))) update();
}

void TrackBar::setTickMarks(TickMarks t)
{
    if (changeValue(m_tickMarks, t)) update();
}

void TrackBar::setTickColor(qint64 c)
{
    if (m_tickColor.set(c)) update();
}

void TrackBar::setGutterColor(qint64 c)
{
    if (m_gutterColor.set(c)) update();
}

void TrackBar::setGutterWidth(int pixels)
{
    if (changeValue(m_gutterWidth, std::max(0, pixels))) update();
}

void TrackBar::setColor(qint64 c)
{
    if (m_color.set(c)) update();
}

QSize TrackBar::sizeHint() const
{
    return m_orientation == Qt::Horizontal ? QSize(210, 35) : QSize(35, 110);
}

// Drawing works in track coordinates: u along the track (minimum at u = 0
// side), v across it (v = 0 is the top, or the left of a vertical bar).
namespace {
struct TrackLayout {
    int along, across;     // widget extent along and across the track
    int thumbLen, thumbThick;
    int a, b;              // first and last pixel of the thumb centre's travel
    int mid;               // the gutter's centre line
};

TrackLayout layoutOf(int along, int across)
{
    TrackLayout t;
    t.along = along;
    t.across = across;
    // At 210 x 35 the thumb is clamp(17, 7, 13) = 13 long and 35 * 11 / 20 = 19 thick.
    t.thumbLen = std::clamp(along / 12, 7, 13);
    t.thumbThick = std::clamp(across * 11 / 20, 8, 26);
    t.a = t.thumbLen / 2 + 1;
    // At 210 wide, a = 13 / 2 + 1 = 7 and b = 210 - 1 - 6 - 1 = 202. The max keeps b no smaller
    // than a on a very short bar, so the travel is never negative.
    t.b = std::max(t.a, along - 1 - t.thumbLen / 2 - 1);
    t.mid = across / 2;
    return t;
}
} // namespace

int TrackBar::thumbCentre() const
{
    return pixelOf(m_position);
}

int TrackBar::trackStart() const
{
    const bool h = m_orientation == Qt::Horizontal;
    return layoutOf(h ? width() : height(), h ? height() : width()).a;
}

int TrackBar::trackEnd() const
{
    const bool h = m_orientation == Qt::Horizontal;
    return layoutOf(h ? width() : height(), h ? height() : width()).b;
}

int TrackBar::pixelOf(double value) const
{
    const double f = scaleFraction(value, m_min, m_max);
    const int a = trackStart(), b = trackEnd();
    // Vertical example at height 110: the thumb is 9 long, a = 5 and b = 104. Position at the
    // minimum gives u = 5, returned as 110 - 1 - 5 = 104, at the bottom.
    const int u = int(std::lround(a + f * (b - a)));
    // Vertical bars grow upward: the minimum is at the bottom.
    return m_orientation == Qt::Horizontal ? u : height() - 1 - u;
}

void TrackBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_color.visible()) p.fillRect(rect(), m_color.color());
    const bool horizontal = m_orientation == Qt::Horizontal;
    const TrackLayout t = layoutOf(horizontal ? width() : height(), horizontal ? height() : width());
    // Maps track (u, v) to widget x = v, y = h - 1 - u. This is the same flip pixelOf applies, so
    // painted and reported positions agree.
    if (!horizontal) p.setTransform(QTransform(0, -1, 1, 0, 0, height() - 1)); // (u, v) -> (v, h - 1 - u)

    // Gutter: a slot of GutterWidth pixels with a sunken edge.
    if (m_gutterWidth > 0) {
        // The slot reaches 2 pixels beyond each end of the travel: its width b - a + 5 covers a -
        // 2 .. b + 2.
        const QRect slot(t.a - 2, t.mid - m_gutterWidth / 2, t.b - t.a + 5, m_gutterWidth);
        if (m_gutterColor.visible()) p.fillRect(slot, m_gutterColor.color());
        p.setPen(QColor(0, 0, 0, 110));
        // A dark line above the slot and a light line below it make it look sunken.
        p.drawLine(slot.left(), slot.top() - 1, slot.right(), slot.top() - 1);
        p.setPen(QColor(255, 255, 255, 150));
        p.drawLine(slot.left(), slot.bottom() + 1, slot.right(), slot.bottom() + 1);
    }

    // Tick marks every Frequency units, when they are at least 3 pixels apart.
    if (m_tickMarks != TicksNone && m_tickColor.visible()) {
        p.setPen(m_tickColor.color());
        const double span = std::abs(double(m_max) - m_min);
        // Example: scale 0..100, frequency 10, a = 7, b = 202 gives spacing 195 * 10 / 100 = 19.5
        // and count 10. Below 3 pixels the count is 0, so the loop draws only the tick at a.
        const double spacing = span > 0 ? double(t.b - t.a) * m_frequency / span : 0;
        const int count = spacing >= 3.0 ? int(span / m_frequency) : 0;
        // The tick rows start just outside the thumb's thickness. With mid 17 and thickness 19,
        // gapTop = 6 and gapBottom = 28.
        const int gapTop = t.mid - t.thumbThick / 2 - 2, gapBottom = t.mid + (t.thumbThick + 1) / 2 + 1;
        const int len = std::clamp(t.across / 8, 2, 6);
        auto tick = [&](int u, int extra) {
            // Each tick runs outward from its gap for len + extra pixels, ends included.
            if (m_tickMarks == TicksTopLeft || m_tickMarks == TicksBoth) p.drawLine(u, gapTop, u, gapTop - len - extra + 1);
            if (m_tickMarks == TicksBottomRight || m_tickMarks == TicksBoth) p.drawLine(u, gapBottom, u, gapBottom + len + extra - 1);
        };
        for (int k = 0; k <= count; ++k) tick(int(std::lround(t.a + k * spacing)), 0);
        // The end ticks at a and b are always drawn, 2 pixels longer than the others.
        tick(t.a, 2);
        tick(t.b, 2);
    }

    // Thumb: a rounded metal block with a grip line.
    const double f = scaleFraction(m_position, m_min, m_max);
    // Same formula as pixelOf but left in track coordinates, because the painter's transform
    // already does the vertical flip.
    const int u = int(std::lround(t.a + f * (t.b - t.a)));
    const QRectF thumb(u - t.thumbLen / 2.0, t.mid - t.thumbThick / 2.0, t.thumbLen, t.thumbThick);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(60, 60, 60));
    p.setBrush(QColor(200, 202, 206));
    p.drawRoundedRect(thumb.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    p.setPen(QColor(255, 255, 255, 190));
    // A light line along the thumb's left edge, then a dark grip line through its centre; the 0.5
    // centres the 1-pixel line on a pixel column.
    p.drawLine(QPointF(thumb.left() + 1.5, thumb.top() + 2), QPointF(thumb.left() + 1.5, thumb.bottom() - 2));
    p.setPen(QColor(90, 90, 90));
    p.drawLine(QPointF(u + 0.5, thumb.top() + 3), QPointF(u + 0.5, thumb.bottom() - 3));
}

} // namespace qr
