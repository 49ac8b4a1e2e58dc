/*
 * Draws the analog panel meter from cached geometry. Setters store the clamped value and then
 * either repaint or call restyle, which marks the cache stale. rebuild recomputes the pivot,
 * radius, pens, label texts and label stride when the cache is stale or the size has changed.
 * paintEvent and the geometry getters call rebuild first, so they always see values that match the
 * current properties and size.
 */
#include "widgets/AnalogGauge.h"

#include "text/NumberText.h"
#include "widgets/DialGeometry.h"
#include "widgets/ValueRange.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace qr {

AnalogGauge::AnalogGauge(QWidget* parent) : QWidget(parent) {}

void AnalogGauge::setScale(double v)
{
    // A changed scale moves both ends of the range, so the position is clamped again before the
    // next paint.
    if (!std::isfinite(v) || !changeValue(m_scale, v)) return;
    m_position = clampToScale(m_position, 0.0, m_scale);
    restyle();
}

void AnalogGauge::setPosition(double v)
{
    // NaN is dropped before clamping; any other value ends up somewhere on the scale.
    if (std::isnan(v)) return;
    if (changeValue(m_position, clampToScale(v, 0.0, m_scale))) update();
}

// Every value that rebuild reads (angle, scale, tick counts, margin, options, pen colours and
// widths) goes through restyle. Setters that call only update change values that paintEvent reads
// directly. At least 2 main ticks keeps the interval count above zero for divisions, and at least
// 1 sub tick keeps the modulo in the sub-tick loop valid.
void AnalogGauge::setAngle(int d) { if (changeValue(m_angle, std::clamp(d, 10, 360))) restyle(); }
void AnalogGauge::setArrowWidth(int w) { if (changeValue(m_arrowWidth, std::max(0, w))) restyle(); }
void AnalogGauge::setCaption(const QString& t) { if (changeValue(m_caption, t)) update(); }
void AnalogGauge::setCenterColor(qint64 c) { if (m_centerColor.set(c)) restyle(); }
void AnalogGauge::setCenterRadius(int r) { if (changeValue(m_centerRadius, std::max(0, r))) update(); }
void AnalogGauge::setCircleColor(qint64 c) { if (m_circleColor.set(c)) update(); }
void AnalogGauge::setCirclesRadius(int r) { if (changeValue(m_circlesRadius, std::max(0, r))) update(); }
void AnalogGauge::setFaceColor(qint64 c) { if (m_faceColor.set(c)) update(); }
void AnalogGauge::setFaceOptions(FaceOptions o) { if (changeValue(m_options, o)) restyle(); }
void AnalogGauge::setFontColor(qint64 c) { if (m_fontColor.set(c)) restyle(); }
void AnalogGauge::setMainTickLength(int l) { if (changeValue(m_mainLen, std::max(0, l))) restyle(); }
void AnalogGauge::setSubTickLength(int l) { if (changeValue(m_subLen, std::max(0, l))) restyle(); }
void AnalogGauge::setMainTicks(int n) { if (changeValue(m_mainTicks, std::clamp(n, 2, 100))) restyle(); }
void AnalogGauge::setSubTicks(int n) { if (changeValue(m_subTicks, std::clamp(n, 1, 100))) restyle(); }
void AnalogGauge::setMargin(int m) { if (changeValue(m_margin, std::max(0, m))) restyle(); }

QSize AnalogGauge::sizeHint() const { return QSize(200, 108); }

// Only marks the cache stale; the work is done lazily by the next rebuild.
void AnalogGauge::restyle()
{
    m_dirty = true;
    update();
}

void AnalogGauge::changeEvent(QEvent* e)
{
    // Label widths and the label radius depend on font metrics, so a font change must rebuild
    // them.
    if (e->type() == QEvent::FontChange) restyle();
    QWidget::changeEvent(e);
}

QPointF AnalogGauge::pivot() const
{
    rebuild();
    return m_pivot;
}
double AnalogGauge::scaleRadius() const
{
    rebuild();
    return m_radius;
}

// With the default Angle of 128, fraction 0 gives 206, 0.5 gives 270 (straight up) and 1 gives
// 334.
double AnalogGauge::needleAngle() const
{
    // The scale is symmetric about twelve o'clock (270 clockwise from three).
    return 270.0 - m_angle / 2.0 + scaleFraction(m_position, 0.0, m_scale) * m_angle;
}

// The fields it writes are mutable, so the const getters pivot() and scaleRadius() can trigger it
// too.
void AnalogGauge::rebuild() const
{
    if (!m_dirty && m_builtSize == size()) return;
    m_dirty = false;
    m_builtSize = size();

    // The inset is the margin plus the frame width (2 for the bevel, 1 for a plain frame) plus 2.
    // With margin 0 and Show3D, a 200x108 widget leaves a 192x100 area for the dial.
    const int frame = (m_options & Show3D) ? 2 : (m_options & ShowFrame) ? 1 : 0;
    const QRectF area = QRectF(rect()).adjusted(m_margin + frame + 2, m_margin + frame + 2, -(m_margin + frame + 2), -(m_margin + frame + 2));
    QRectF bounds = arcBounds(270.0 - m_angle / 2.0, 270.0 + m_angle / 2.0);
    // The arc bounds get a small pad so the outermost ticks are not fitted flush against the area
    // edge.
    bounds.adjust(-0.02, -0.02, 0.02, 0.02);
    if (m_options & ShowCenter) bounds.setBottom(std::max(bounds.bottom(), 0.1)); // room for the knob
    // fitDial sets m_pivot and m_radius, which every later step uses.
    fitDial(area, bounds, m_pivot, m_radius);

    m_tickPen = QPen(m_fontColor.color(), 1.6, Qt::SolidLine, Qt::FlatCap);
    m_subPen = QPen(m_fontColor.color(), 1.0, Qt::SolidLine, Qt::FlatCap);
    m_needlePen = QPen(m_centerColor.color(), std::max(1, m_arrowWidth), Qt::SolidLine, Qt::RoundCap);

    m_labels.clear();
    // Tick i shows Scale*i/(MainTicks-1); the defaults of 100 and 6 give 0, 20, 40, 60, 80, 100.
    for (int i = 0; i < m_mainTicks; ++i) m_labels.append(FloatToStr(m_scale * i / (m_mainTicks - 1)));
    const QFontMetricsF fm(font());
    double widest = 0;
    for (const QString& l : m_labels) widest = std::max(widest, fm.horizontalAdvance(l));
    // This radius must stay equal to labelR in paintEvent, or the stride is computed for a circle
    // other than the one the labels are drawn on.
    m_labelStride = labelStride(m_radius - std::max(m_mainLen, m_subLen) - fm.height() * 0.75, m_angle, m_mainTicks - 1, widest);
}

void AnalogGauge::paintEvent(QPaintEvent*)
{
    rebuild();
    QPainter p(this);
    const QRect r = rect();

    // A face colour that is not visible leaves the background unpainted.
    if (m_faceColor.visible()) p.fillRect(r, m_faceColor.color());
    if (m_options & Show3D) {
        // Raised bevel: light top and left, dark bottom and right.
        p.setPen(QColor(255, 255, 255, 200));
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.drawLine(r.left() + 1, r.top() + 1, r.right() - 1, r.top() + 1);
        p.drawLine(r.left() + 1, r.top() + 1, r.left() + 1, r.bottom() - 1);
        p.setPen(QColor(0, 0, 0, 140));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        p.drawLine(r.left() + 1, r.bottom() - 1, r.right() - 1, r.bottom() - 1);
        p.drawLine(r.right() - 1, r.top() + 1, r.right() - 1, r.bottom() - 1);
    } else if (m_options & ShowFrame) {
        p.setPen(QColor(0, 0, 0, 160));
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
    if (m_options & ShowMargin) {
        p.setPen(m_subPen);
        // The half-pixel offsets put the 1-pixel line on pixel centres.
        p.drawRect(QRectF(r).adjusted(m_margin + 0.5, m_margin + 0.5, -m_margin - 1.5, -m_margin - 1.5));
    }

    // Antialiasing is switched on only after the frame, so the frame lines stay on whole pixels.
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = m_pivot;
    const double R = m_radius;
    const double a0 = 270.0 - m_angle / 2.0;
    const int intervals = m_mainTicks - 1;

    if (m_options & ShowSubTicks) {
        p.setPen(m_subPen);
        // There are Intervals*SubTicks sub-marks; every SubTicks-th one coincides with a main tick
        // and is skipped. For 5 intervals of 5 this draws 20 sub ticks.
        const int marks = intervals * m_subTicks;
        for (int i = 0; i <= marks; ++i) {
            if (i % m_subTicks == 0) continue;
            const double a = a0 + double(m_angle) * i / marks;
            p.drawLine(polarPoint(c, R, a), polarPoint(c, R - m_subLen, a));
        }
    }
    if (m_options & ShowMainTicks) {
        p.setPen(m_tickPen);
        for (int i = 0; i <= intervals; ++i) {
            const double a = a0 + double(m_angle) * i / intervals;
            p.drawLine(polarPoint(c, R, a), polarPoint(c, R - m_mainLen, a));
        }
    }
    if ((m_options & ShowCircles) && m_circlesRadius > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_circleColor.color());
        for (int i = 0; i <= intervals; ++i)
            p.drawEllipse(polarPoint(c, R, a0 + double(m_angle) * i / intervals), m_circlesRadius, m_circlesRadius);
    }
    const QFontMetricsF fm(font());
    p.setPen(m_fontColor.color());
    if (m_options & ShowValues) {
        const double labelR = R - std::max(m_mainLen, m_subLen) - fm.height() * 0.75;
        // At a 360-degree sweep the last value would land on top of the first, so it is dropped.
        const int last = m_angle >= 360 ? intervals - 1 : intervals;
        for (int i = 0; i <= last; i += m_labelStride) {
            const QPointF at = polarPoint(c, labelR, a0 + double(m_angle) * i / intervals);
            const double w = fm.horizontalAdvance(m_labels.at(i));
            p.drawText(QRectF(at.x() - w / 2 - 1, at.y() - fm.height() / 2, w + 2, fm.height()), Qt::AlignCenter, m_labels.at(i));
        }
    }
    // The caption sits 0.42 radius above the pivot, inside the scale.
    if ((m_options & ShowCaption) && !m_caption.isEmpty())
        p.drawText(QRectF(c.x() - R, c.y() - R * 0.42 - fm.height() / 2, 2 * R, fm.height()), Qt::AlignCenter, m_caption);

    // Needle: a line with an arrow head on the scale, in the centre colour.
    if (m_centerColor.visible()) {
        const double a = needleAngle();
        // The needle tip stays 2 pixels short of the tick circle.
        const double reach = R - 2;
        // The arrow head is at least 5 pixels long: an arrow width of 1 gives 7, and the head's
        // half-width is 35 percent of that.
        const double head = std::max(5.0, 3.0 * m_arrowWidth + 4);
        const QPointF tip = polarPoint(c, reach, a);
        p.setPen(m_needlePen);
        // The shaft stops 80 percent of the way into the head, so its round cap is hidden under
        // the filled triangle.
        p.drawLine(c, polarPoint(c, reach - head * 0.8, a));
        const QPointF base = polarPoint(c, reach - head, a);
        const double hw = head * 0.35;
        const QPointF arrow[3] = {tip, polarPoint(base, hw, a + 90.0), polarPoint(base, hw, a - 90.0)};
        p.setPen(Qt::NoPen);
        p.setBrush(m_centerColor.color());
        p.drawPolygon(arrow, 3);
        // The knob uses the needle's brush and is drawn last, so it covers the shaft's start; it
        // is drawn only when the centre colour is visible.
        if ((m_options & ShowCenter) && m_centerRadius > 0) p.drawEllipse(c, m_centerRadius, m_centerRadius);
    }
}

} // namespace qr
