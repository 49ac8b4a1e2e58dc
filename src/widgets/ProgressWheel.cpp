/*
 * Draws a progress ring. Setters that shape the pens or the geometry call restyle, which marks the
 * cache dirty and asks for a repaint; the other setters only ask for a repaint. paintEvent first
 * calls rebuild. rebuild recomputes the ring and hole rectangles, both pens and the percentage
 * text, but only when the cache is dirty or the widget size differs from the size it was built
 * for. Painting then draws the background, the remaining arc, the done arc, the hole and the text,
 * in that order, from that cached state.
 */
#include "widgets/ProgressWheel.h"

#include "widgets/ValueRange.h"

#include <QConicalGradient>
#include <QPainter>
#include <cmath>

namespace qr {

ProgressWheel::ProgressWheel(QWidget* parent) : QWidget(parent) {}

void ProgressWheel::setMinValue(int v)
{
    if (!changeValue(m_min, v)) return;
    // A new bound can leave the position outside the scale, so it is clamped again. restyle
    // reaches updateText through rebuild, so the percentage follows the new scale.
    m_position = clampToScale(m_position, m_min, m_max);
    restyle();
}

void ProgressWheel::setMaxValue(int v)
{
    if (!changeValue(m_max, v)) return;
    m_position = clampToScale(m_position, m_min, m_max);
    restyle();
}

void ProgressWheel::setPosition(int v)
{
    // The value is clamped before the comparison, so a value beyond the scale that clamps to the
    // present position returns early. The pens do not depend on the position, so a plain repaint
    // is enough.
    if (!changeValue(m_position, clampToScale(v, m_min, m_max))) return;
    if (m_showText) updateText();
    update();
}

void ProgressWheel::setShowText(bool on) { if (changeValue(m_showText, on)) restyle(); }
void ProgressWheel::setGradientMode(GradientMode m) { if (changeValue(m_gradientMode, m)) restyle(); }
void ProgressWheel::setInnerSize(int px) { if (changeValue(m_innerSize, std::max(0, px))) restyle(); }
void ProgressWheel::setStartAngle(int d) { if (changeValue(m_startAngle, d)) restyle(); }
// Any model other than 1 is stored as 0.
void ProgressWheel::setProgressModel(int m) { if (changeValue(m_model, m == 1 ? 1 : 0)) restyle(); }
// The background and hole colours are read directly in paintEvent, so a repaint is enough. The
// remain and done colours are baked into pens and therefore need restyle.
void ProgressWheel::setColor(qint64 c) { if (m_color.set(c)) update(); }
void ProgressWheel::setColorInner(qint64 c) { if (m_colorInner.set(c)) update(); }
void ProgressWheel::setColorRemain(qint64 c) { if (m_colorRemain.set(c)) restyle(); }
void ProgressWheel::setColorDoneMin(qint64 c) { if (m_colorDoneMin.set(c)) restyle(); }
void ProgressWheel::setColorDoneMax(qint64 c) { if (m_colorDoneMax.set(c)) restyle(); }

QSize ProgressWheel::sizeHint() const { return QSize(128, 128); }

void ProgressWheel::restyle()
{
    m_dirty = true;
    update();
}

void ProgressWheel::rebuild()
{
    // A resize alone also forces a rebuild, because the rectangles depend on the widget size.
    if (!m_dirty && m_builtSize == size()) return;
    m_dirty = false;
    m_builtSize = size();

    // Example: a 128×128 widget with InnerSize 88 gives d = 126, hole = 88, ring = 19 and mid =
    // 53.5. The 19-pixel pen on the 107-pixel circle then covers radii 44 to 63 and meets the hole
    // edge. d is at least 2 and the hole at most d − 2, so ring is never below 1.
    const double d = std::max(2, std::min(width(), height()) - 2);
    const double hole = std::min(double(m_innerSize), d - 2);
    const double ring = (d - hole) / 2.0;
    const QPointF c(width() / 2.0, height() / 2.0);
    const double mid = (d - ring) / 2.0;            // radius through the middle of the ring
    m_ringRect = QRectF(c.x() - mid, c.y() - mid, 2 * mid, 2 * mid);
    m_holeRect = QRectF(c.x() - hole / 2, c.y() - hole / 2, hole, hole);

    m_remainPen = QPen(m_colorRemain.color(), ring, Qt::SolidLine, Qt::FlatCap);
    if (m_gradientMode == GradientAngle) {
        // The colour follows the angle: ColorDoneMin at the start, ColorDoneMax
        // at the full mark (for model 1, opposite the start on both sides).
        // Qt's conical gradient runs counter-clockwise from its angle.
        QConicalGradient g(c, m_startAngle);
        if (m_model == 1) {
            g.setColorAt(0.0, m_colorDoneMin.color());
            g.setColorAt(0.5, m_colorDoneMax.color());
            g.setColorAt(1.0, m_colorDoneMin.color());
        } else {
            g.setColorAt(0.0, m_colorDoneMax.color());
            g.setColorAt(1.0, m_colorDoneMin.color());
        }
        m_donePen = QPen(QBrush(g), ring, Qt::SolidLine, Qt::FlatCap);
    } else {
        m_donePen = QPen(m_colorDoneMax.color(), ring, Qt::SolidLine, Qt::FlatCap);
    }
    updateText();
}

void ProgressWheel::updateText()
{
    // Example: a scale fraction of 0.667 gives lround(66.7) = 67, shown as "67%". With the text
    // hidden the string is cleared.
    m_text = m_showText ? QString::number(int(std::lround(scaleFraction(m_position, m_min, m_max) * 100))) + QLatin1Char('%')
                        : QString();
}

void ProgressWheel::paintEvent(QPaintEvent*)
{
    rebuild();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_color.visible()) p.fillRect(rect(), m_color.color());
    p.setBrush(Qt::NoBrush);
    // The done part from the start angle, the remaining part over the rest
    // (not under the done part, so that a see-through done colour shows the
    // background).
    const int full = 360 * 16;
    // Qt arc angles are in sixteenths of a degree, counter-clockwise positive, so full is 5760. A
    // scale fraction of 0.25 gives a span of 1440, a quarter turn.
    const int span = std::clamp(int(std::lround(scaleFraction(m_position, m_min, m_max) * full)), 0, full);
    const int start = m_startAngle * 16;
    // For model 1 the done arc starts half its span counter-clockwise of the start and runs
    // clockwise, so it is centred on the start. Example: start 270° (4320) with span 1440 gives
    // doneFrom 5040 (315°); the done arc runs down to 225°, and the remainder covers 4320
    // counter-clockwise from 315° round to 225°.
    const int doneFrom = m_model == 1 ? start + span / 2 : start;  // counter-clockwise end of the done part
    if (m_colorRemain.visible() && span < full) {
        p.setPen(m_remainPen);
        // At either extreme, whichever part covers the whole ring is drawn as a full ellipse
        // instead of an arc.
        if (span == 0) p.drawEllipse(m_ringRect);
        else p.drawArc(m_ringRect, doneFrom, full - span);
    }
    if (span > 0) {
        p.setPen(m_donePen);
        if (span == full) p.drawEllipse(m_ringRect);
        else p.drawArc(m_ringRect, doneFrom, -span);
    }
    if (m_colorInner.visible() && m_holeRect.width() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_colorInner.color());
        p.drawEllipse(m_holeRect);
    }
    if (m_showText) {
        p.setPen(palette().color(QPalette::WindowText));
        // Without a hole the percentage is centred in the whole widget.
        p.drawText(m_holeRect.isEmpty() ? QRectF(rect()) : m_holeRect, Qt::AlignCenter, m_text);
    }
}

} // namespace qr
