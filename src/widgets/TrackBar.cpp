#include "widgets/TrackBar.h"

#include "widgets/ValueRange.h"

#include <QPainter>

namespace qr {

TrackBar::TrackBar(QWidget* parent) : QWidget(parent) {}

void TrackBar::setOrientation(Qt::Orientation o)
{
    if (changeValue(m_orientation, o)) update();
}

void TrackBar::setMinValue(int v)
{
    if (!changeValue(m_min, v)) return;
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

int TrackBar::thumbCentre() const
{
    return pixelOf(m_position);
}

int TrackBar::trackStart() const
{
    return 0;
}

int TrackBar::trackEnd() const
{
    return m_orientation == Qt::Horizontal ? width() : height();
}

int TrackBar::pixelOf(double value) const
{
    const double f = scaleFraction(value, m_min, m_max);
    const int a = trackStart(), b = trackEnd();
    // Vertical bars grow upward: the minimum is at the bottom.
    return m_orientation == Qt::Horizontal ? int(std::lround(a + f * (b - a))) : int(std::lround(b - f * (b - a)));
}

void TrackBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_color.visible()) p.fillRect(rect(), m_color.color());
}

} // namespace qr
