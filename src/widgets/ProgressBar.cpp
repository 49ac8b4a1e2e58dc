/*
 * Setters store a value and either repaint or, when the fill's look changes (orientation,
 * gradient, bevel, start and end colours), mark the brushes dirty. paintEvent rebuilds the fill
 * and gloss brushes when dirty or resized, then paints background, bevel and the filled part.
 */
#include "widgets/ProgressBar.h"

#include "widgets/ValueRange.h"

#include <QLinearGradient>
#include <QPainter>
#include <cmath>

namespace qr {

ProgressBar::ProgressBar(QWidget* parent) : QWidget(parent) {}

void ProgressBar::setOrientation(Qt::Orientation o)
{
    if (changeValue(m_orientation, o)) restyle();
}

void ProgressBar::setMinValue(int v)
{
    if (!changeValue(m_min, v)) return;
    // The position is clamped again so it stays on the new scale.
    m_position = clampToScale(m_position, m_min, m_max);
    update();
}

void ProgressBar::setMaxValue(int v)
{
    if (!changeValue(m_max, v)) return;
    m_position = clampToScale(m_position, m_min, m_max);
    update();
}

void ProgressBar::setPosition(int v)
{
    if (changeValue(m_position, clampToScale(v, m_min, m_max))) update();
}

void ProgressBar::setSmooth(bool on)
{
    if (changeValue(m_smooth, on)) update();
}

void ProgressBar::setStep(int pixels)
{
    // A step below 1 becomes 1, so every block is at least one pixel long.
    if (changeValue(m_step, std::max(1, pixels))) update();
}

void ProgressBar::setGradient(bool on)
{
    if (changeValue(m_gradient, on)) restyle();
}

void ProgressBar::setBevelVisible(bool on)
{
    if (changeValue(m_bevel, on)) restyle();
}

void ProgressBar::setColor(qint64 c)
{
    // The background is painted directly, not through the brushes, so no rebuild is needed.
    if (m_color.set(c)) update();
}

void ProgressBar::setStartColor(qint64 c)
{
    if (m_startColor.set(c)) restyle();
}

void ProgressBar::setEndColor(qint64 c)
{
    if (m_endColor.set(c)) restyle();
}

QSize ProgressBar::sizeHint() const
{
    return m_orientation == Qt::Horizontal ? QSize(210, 25) : QSize(25, 110);
}

void ProgressBar::restyle()
{
    m_fillDirty = true;
    update();
}

QRect ProgressBar::barRect() const
{
    // With the bevel the bar sits 2 pixels inside the frame on each side.
    return m_bevel ? rect().adjusted(2, 2, -2, -2) : rect();
}

void ProgressBar::rebuildBrushes()
{
    m_fillDirty = false;
    m_builtSize = size();
    const QRect r = barRect();
    if (m_gradient) {
        // The gradient spans the whole bar: the fill uncovers more of it.
        QLinearGradient g = m_orientation == Qt::Horizontal ? QLinearGradient(r.left(), 0, r.right() + 1, 0)
                                                            : QLinearGradient(0, r.bottom() + 1, 0, r.top());
        // Vertical gradients run from bottom + 1 up to the top, so position 0.0, the start colour,
        // lies at the bar's minimum end in both orientations.
        g.setColorAt(0.0, m_startColor.color());
        g.setColorAt(1.0, m_endColor.color());
        m_fill = QBrush(g);
    } else {
        m_fill = QBrush(m_startColor.color());
    }
    // A soft highlight along the bar's length.
    QLinearGradient gloss = m_orientation == Qt::Horizontal ? QLinearGradient(0, r.top(), 0, r.bottom() + 1)
                                                            : QLinearGradient(r.left(), 0, r.right() + 1, 0);
    // The gloss runs across the bar: light at the top (or left), fading to a slight shade at the
    // far side, painted over the fill.
    gloss.setColorAt(0.0, QColor(255, 255, 255, 90));
    gloss.setColorAt(0.45, QColor(255, 255, 255, 20));
    gloss.setColorAt(0.55, QColor(0, 0, 0, 0));
    gloss.setColorAt(1.0, QColor(0, 0, 0, 40));
    m_gloss = QBrush(gloss);
}

void ProgressBar::paintEvent(QPaintEvent*)
{
    if (m_fillDirty || m_builtSize != size()) rebuildBrushes();
    QPainter p(this);
    if (m_color.visible()) p.fillRect(rect(), m_color.color());
    if (m_bevel) {
        // Sunken frame: dark top and left, light bottom and right.
        const QRect r = rect();
        p.setPen(QColor(0, 0, 0, 130));
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(QColor(255, 255, 255, 200));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    }

    const QRect r = barRect();
    const bool horizontal = m_orientation == Qt::Horizontal;
    const int length = horizontal ? r.width() : r.height();
    // The filled length is the scale fraction times the bar length, rounded; e.g. 0.3 of 206
    // pixels gives lround(61.8) = 62.
    const int filled = int(std::lround(scaleFraction(m_position, m_min, m_max) * length));
    if (filled <= 0) return;

    auto part = [&](int from, int n) {   // n pixels from `from` along the bar, from its minimum end
        // Vertical parts are measured up from the bottom edge: part(0, n) ends at r.bottom().
        return horizontal ? QRect(r.left() + from, r.top(), n, r.height()) : QRect(r.left(), r.bottom() + 1 - from - n, r.width(), n);
    };
    if (m_smooth) {
        p.fillRect(part(0, filled), m_fill);
        p.fillRect(part(0, filled), m_gloss);
        return;
    }
    // Gaps are 2 pixels for steps above 3, else 1; e.g. step 10 and 25 filled give blocks at 0, 12
    // and 24, the last cut to 1 pixel.
    const int gap = m_step > 3 ? 2 : 1;
    for (int at = 0; at < filled; at += m_step + gap) {
        // The last block is cut to the filled length so the fill never passes the position.
        const QRect block = part(at, std::min(m_step, filled - at));
        p.fillRect(block, m_fill);
        p.fillRect(block, m_gloss);
    }
}

} // namespace qr
