/*
 * Draws a needle dial. Setters store each property; those that feed the pens, labels or geometry
 * call restyle, and the rest only request a repaint. rebuild is const and fills the mutable cache
 * (centre, radius, pens, division labels, label stride) when it is dirty or the size has changed.
 * dialCentre and dialRadius call rebuild too, so they return current geometry even before the
 * first paint. paintEvent draws in layers: face, gloss, rim, arc band, sub-division marks,
 * division marks, labels, dial text, digital readout, needle and centre cap.
 */
#include "widgets/SmoothGauge.h"

#include "text/NumberText.h"
#include "widgets/DialGeometry.h"
#include "widgets/ValueRange.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace qr {

namespace {
// Confines every opacity setter to 0–255.
int opacity(int o) { return std::clamp(o, 0, 255); }
}

SmoothGauge::SmoothGauge(QWidget* parent) : QWidget(parent) {}

void SmoothGauge::setMinimumValue(double v)
{
    // Non-finite bounds are dropped. A new bound re-clamps the value, and restyle rebuilds the
    // division labels.
    if (!std::isfinite(v) || !changeValue(m_min, v)) return;
    m_value = clampToScale(m_value, m_min, m_max);
    restyle();
}

void SmoothGauge::setMaximumValue(double v)
{
    if (!std::isfinite(v) || !changeValue(m_max, v)) return;
    m_value = clampToScale(m_value, m_min, m_max);
    restyle();
}

void SmoothGauge::setValue(double v)
{
    // NaN is dropped before clamping. The readout text is refreshed here only while it is visible;
    // rebuild sets it whenever digits are switched on.
    if (std::isnan(v)) return;
    if (!changeValue(m_value, clampToScale(v, m_min, m_max))) return;
    if (m_digits) m_digitText = FloatToStr(m_value);
    update();
}

void SmoothGauge::setArcStartAngle(double d) { if (std::isfinite(d) && changeValue(m_arcStart, d)) restyle(); }
void SmoothGauge::setArcStopAngle(double d) { if (std::isfinite(d) && changeValue(m_arcStop, d)) restyle(); }
void SmoothGauge::setCircleStartValue(double d) { if (std::isfinite(d) && changeValue(m_circleStart, d)) restyle(); }
void SmoothGauge::setCircleEndValue(double d) { if (std::isfinite(d) && changeValue(m_circleEnd, d)) restyle(); }
void SmoothGauge::setArcColor(qint64 c) { if (m_arcColor.set(c)) restyle(); }
void SmoothGauge::setArcOpacity(int o) { if (changeValue(m_arcOpacity, opacity(o))) restyle(); }
void SmoothGauge::setArcWidth(int w) { if (changeValue(m_arcWidth, std::max(0, w))) restyle(); }
void SmoothGauge::setDialText(const QString& t) { if (changeValue(m_dialText, t)) update(); }
// Restyles rather than just repainting, because rebuild is what sets or clears the readout text.
void SmoothGauge::setDigitsVisible(bool on) { if (changeValue(m_digits, on)) restyle(); }
void SmoothGauge::setDigitColor(qint64 c) { if (m_digitColor.set(c)) update(); }
void SmoothGauge::setDigitBackgroundColor(qint64 c) { if (m_digitBack.set(c)) update(); }
void SmoothGauge::setDigitBackgroundOpacity(int o) { if (changeValue(m_digitBackOpacity, opacity(o))) update(); }
void SmoothGauge::setInnerCircleColor(qint64 c) { if (m_innerColor.set(c)) update(); }
void SmoothGauge::setInnerCircleOpacity(int o) { if (changeValue(m_innerOpacity, opacity(o))) update(); }
void SmoothGauge::setGlossOpacity(int o) { if (changeValue(m_glossOpacity, opacity(o))) update(); }
void SmoothGauge::setOuterRimColor(qint64 c) { if (m_rimColor.set(c)) update(); }
void SmoothGauge::setOuterRimOpacity(int o) { if (changeValue(m_rimOpacity, opacity(o))) update(); }
// The rim width changes scaleRadius and therefore the label radius that the label stride depends
// on.
void SmoothGauge::setOuterRimWidth(int w) { if (changeValue(m_rimWidth, std::max(0, w))) restyle(); }
void SmoothGauge::setDivisionColor(qint64 c) { if (m_divColor.set(c)) restyle(); }
// The range 1 to 100 keeps the division count usable as a divisor in the label loop and the mark
// angles.
void SmoothGauge::setDivisions(int n) { if (changeValue(m_divisions, std::clamp(n, 1, 100))) restyle(); }
void SmoothGauge::setDivisionWidth(int w) { if (changeValue(m_divWidth, std::max(0, w))) restyle(); }
void SmoothGauge::setSubDivisionColor(qint64 c) { if (m_subColor.set(c)) restyle(); }
void SmoothGauge::setSubDivisions(int n) { if (changeValue(m_subDivisions, std::clamp(n, 1, 100))) restyle(); }
void SmoothGauge::setSubDivisionWidth(int w) { if (changeValue(m_subWidth, std::max(0, w))) restyle(); }
void SmoothGauge::setNeedleColor(qint64 c) { if (m_needleColor.set(c)) update(); }
void SmoothGauge::setNeedleCenterColor(qint64 c) { if (m_needleCenter.set(c)) update(); }
void SmoothGauge::setNeedleCenterOpacity(int o) { if (changeValue(m_needleCenterOpacity, opacity(o))) update(); }
void SmoothGauge::setFontColor(qint64 c) { if (m_fontColor.set(c)) update(); }

QSize SmoothGauge::sizeHint() const { return QSize(180, 180); }

void SmoothGauge::restyle()
{
    m_dirty = true;
    update();
}

void SmoothGauge::changeEvent(QEvent* e)
{
    // Label widths, and so the label stride, depend on the font.
    if (e->type() == QEvent::FontChange) restyle();
    QWidget::changeEvent(e);
}

double SmoothGauge::needleAngle() const
{
    // Linear in the scale fraction. With the default 135 to 405, a fraction of 0.5 gives 270,
    // twelve o'clock.
    return m_arcStart + scaleFraction(m_value, m_min, m_max) * (m_arcStop - m_arcStart);
}

QPointF SmoothGauge::dialCentre() const
{
    rebuild();
    return m_centre;
}

double SmoothGauge::dialRadius() const
{
    rebuild();
    return m_radius;
}

void SmoothGauge::rebuild() const
{
    // Rebuilds when the cache is dirty or the widget has been resized since the last build.
    if (!m_dirty && m_builtSize == size()) return;
    m_dirty = false;
    m_builtSize = size();

    QRectF bounds = arcBounds(m_arcStart, m_arcStop).united(arcBounds(m_circleStart, m_circleEnd));
    bounds.adjust(-0.06, -0.06, 0.06, 0.06); // needle tail, centre cap and rim stay inside
    // fitDial writes the centre and radius that place the padded bounds inside the widget, with a
    // one-pixel margin on each side.
    fitDial(QRectF(rect()).adjusted(1, 1, -1, -1), bounds, m_centre, m_radius);

    m_divPen = QPen(m_divColor.color(), m_divWidth, Qt::SolidLine, Qt::FlatCap);
    m_subPen = QPen(m_subColor.color(), m_subWidth, Qt::SolidLine, Qt::FlatCap);
    QColor arc = m_arcColor.color();
    // The colour's own alpha is scaled by the opacity. Example: an opaque colour at opacity 128
    // gives alpha 128.
    arc.setAlpha(arc.alpha() * m_arcOpacity / 255);
    m_arcPen = QPen(arc, m_arcWidth, Qt::SolidLine, Qt::FlatCap);

    m_labels.clear();
    // The loop makes divisions + 1 labels, one per major mark. Example: a scale of 0 to 100 with
    // 10 divisions passes 0, 10, …, 100 to FloatToStr.
    for (int i = 0; i <= m_divisions; ++i)
        m_labels.append(FloatToStr(m_min + (m_max - m_min) * i / m_divisions));
    m_digitText = m_digits ? FloatToStr(m_value) : QString();

    const QFontMetricsF fm(font());
    double widest = 0;
    for (const QString& l : m_labels) widest = std::max(widest, fm.horizontalAdvance(l));
    // The stride is the step of the label loop in paintEvent, so labels that would crowd each
    // other are skipped.
    m_labelStride = labelStride(labelRadius(fm), m_arcStop - m_arcStart, m_divisions, widest);
}

// Example: R = 90 with no rim gives 90 − max(2, 3.6) = 86.4. The major length is max(5, 11.7) =
// 11.7, and with a 15-pixel font the labels sit at 86.4 − 11.7 − 12 = 62.7.
double SmoothGauge::scaleRadius() const { return m_radius - m_rimWidth - std::max(2.0, m_radius * 0.04); }
double SmoothGauge::majorLength() const { return std::max(5.0, m_radius * 0.13); }
double SmoothGauge::labelRadius(const QFontMetricsF& fm) const { return scaleRadius() - majorLength() - fm.height() * 0.8; }

namespace {
QColor withOpacity(QColor c, int opacity)
{
    c.setAlpha(c.alpha() * opacity / 255);
    return c;
}
} // namespace

void SmoothGauge::paintEvent(QPaintEvent*)
{
    rebuild();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = m_centre;
    const double R = m_radius;
    const double faceSweep = m_circleEnd - m_circleStart;
    const bool fullFace = std::abs(faceSweep) >= 360.0;

    // Face, gloss and rim over the part of the circle the dial uses.
    const QColor inner = withOpacity(m_innerColor.color(), m_innerOpacity);
    const double faceR = R - m_rimWidth;
    const QRectF faceRect(c.x() - faceR, c.y() - faceR, 2 * faceR, 2 * faceR);
    // Qt's pie and arc angles are counter-clockwise in sixteenths of a degree, while this dial's
    // angles are clockwise, hence the negation. Example: 0 to 180 gives start 0 and span −2880,
    // the lower half.
    if (inner.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(inner);
        if (fullFace) p.drawEllipse(faceRect);
        else p.drawPie(faceRect, int(-m_circleStart * 16), int(-faceSweep * 16));
    }
    if (m_glossOpacity > 0) {
        // A soft highlight on the upper part of the face.
        p.setPen(Qt::NoPen);
        // The gloss is drawn at a third of its opacity, so 255 gives alpha 85.
        p.setBrush(QColor(255, 255, 255, m_glossOpacity / 3));
        const QRectF gloss(c.x() - faceR * 0.8, c.y() - faceR * 0.92, faceR * 1.6, faceR * 0.95);
        p.drawEllipse(gloss);
    }
    const QColor rim = withOpacity(m_rimColor.color(), m_rimOpacity);
    if (m_rimWidth > 0 && rim.alpha() > 0) {
        // The stroke is centred half its width inside R, so its outer edge lies on R.
        const double r = R - m_rimWidth / 2.0;
        const QRectF rr(c.x() - r, c.y() - r, 2 * r, 2 * r);
        p.setPen(QPen(rim, m_rimWidth));
        p.setBrush(Qt::NoBrush);
        if (fullFace) p.drawEllipse(rr);
        else p.drawArc(rr, int(-m_circleStart * 16), int(-faceSweep * 16));
    }

    // Scale: arc band, sub-divisions, divisions and their values.
    const double scaleR = scaleRadius();
    const double majorLen = majorLength();
    const double minorLen = majorLen * 0.55;
    const double sweep = m_arcStop - m_arcStart;
    if (m_arcWidth > 0 && m_arcPen.color().alpha() > 0) {
        // The band lies just inside scaleR, its outer edge on the radius where the marks start.
        const double r = scaleR - m_arcWidth / 2.0;
        p.setPen(m_arcPen);
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), int(-m_arcStart * 16), int(-sweep * 16));
    }
    const int marks = m_divisions * m_subDivisions;
    if (m_subWidth > 0 && m_subColor.visible()) {
        p.setPen(m_subPen);
        for (int i = 0; i <= marks; ++i) {
            // Every subDivisions-th mark falls on a division, which is drawn longer below.
            // Example: 10 × 5 gives 50 steps, and 40 minor marks are drawn.
            if (i % m_subDivisions == 0) continue;
            const double a = m_arcStart + sweep * i / marks;
            p.drawLine(polarPoint(c, scaleR, a), polarPoint(c, scaleR - minorLen, a));
        }
    }
    if (m_divWidth > 0 && m_divColor.visible()) {
        p.setPen(m_divPen);
        for (int i = 0; i <= m_divisions; ++i) {
            const double a = m_arcStart + sweep * i / m_divisions;
            p.drawLine(polarPoint(c, scaleR, a), polarPoint(c, scaleR - majorLen, a));
        }
    }
    const QFontMetricsF fm(font());
    if (m_fontColor.visible()) {
        p.setPen(m_fontColor.color());
        const double labelR = labelRadius(fm);
        // A full circle would print the first and the last value on one spot.
        const int last = std::abs(sweep) >= 359.5 ? m_divisions - 1 : m_divisions;
        // The loop steps by the stride computed in rebuild. Each label is centred on its point on
        // the label radius.
        for (int i = 0; i <= last; i += m_labelStride) {
            const QPointF at = polarPoint(c, labelR, m_arcStart + sweep * i / m_divisions);
            const double w = fm.horizontalAdvance(m_labels.at(i));
            p.drawText(QRectF(at.x() - w / 2 - 1, at.y() - fm.height() / 2, w + 2, fm.height()), Qt::AlignCenter, m_labels.at(i));
        }
        if (!m_dialText.isEmpty())
            p.drawText(QRectF(c.x() - R, c.y() - R * 0.45 - fm.height() / 2, 2 * R, fm.height()), Qt::AlignCenter, m_dialText);
    }

    // Digital readout: below the centre when the dial has room there, else above.
    if (m_digits) {
        const double w = fm.horizontalAdvance(m_digitText) + 8, h = fm.height() + 2;
        double y = c.y() + R * 0.35;
        // Example: centre y 90 and R 88 put the box top at 120.8; the box moves above the centre
        // only if its bottom would pass the widget height.
        if (y + h > height()) y = c.y() - R * 0.3 - h;
        const QRectF box(c.x() - w / 2, y, w, h);
        const QColor back = withOpacity(m_digitBack.color(), m_digitBackOpacity);
        if (back.alpha() > 0) p.fillRect(box, back);
        p.setPen(m_digitColor.color());
        p.drawText(box, Qt::AlignCenter, m_digitText);
    }

    // Needle: a tapered blade from a short tail through the centre to the scale.
    if (m_needleColor.visible()) {
        const double a = needleAngle();
        // The blade is a quadrilateral. Its two sides sit half a width off the centre at right
        // angles, the tip stops a fifth of a major mark inside the scale, and the tail reaches 12
        // percent of R behind the centre.
        const double half = std::max(1.5, R * 0.035);
        const QPointF tip = polarPoint(c, scaleR - majorLen * 0.2, a);
        const QPointF tail = polarPoint(c, R * 0.12, a + 180.0);
        const QPointF blade[4] = {polarPoint(c, half, a - 90.0), tip, polarPoint(c, half, a + 90.0), tail};
        p.setPen(Qt::NoPen);
        p.setBrush(m_needleColor.color());
        p.drawPolygon(blade, 4);
    }
    const QColor cap = withOpacity(m_needleCenter.color(), m_needleCenterOpacity);
    if (cap.alpha() > 0) {
        // The cap is drawn last, so it covers the needle's pivot. Its radius is at least 3 pixels.
        const double r = std::max(3.0, R * 0.08);
        p.setPen(Qt::NoPen);
        p.setBrush(cap);
        p.drawEllipse(c, r, r);
    }
}

} // namespace qr
