/*
 * Draws the angular meter from cached geometry. Setters store the clamped value and either repaint
 * or call restyle, which marks the cache stale. rebuild recomputes the centre, radius, pens, label
 * texts and label stride when the cache is stale or the size has changed. paintEvent calls rebuild
 * first and then draws, in order, the zone arcs, outward ticks, labels, caption, needle wedge and
 * centre dot. angleOf maps a scale fraction to degrees for every one of these parts.
 */
#include "widgets/AngularMeter.h"

#include "text/NumberFormat.h"
#include "widgets/DialGeometry.h"
#include "widgets/ValueRange.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace qr {

AngularMeter::AngularMeter(QWidget* parent) : QWidget(parent) {}

void AngularMeter::setMinValue(double v)
{
    // A new minimum or maximum shifts the range, so the position is clamped again and the label
    // texts are rebuilt.
    if (!std::isfinite(v) || !changeValue(m_min, v)) return;
    m_position = clampToScale(m_position, m_min, m_max);
    restyle();
}

void AngularMeter::setMaxValue(double v)
{
    if (!std::isfinite(v) || !changeValue(m_max, v)) return;
    m_position = clampToScale(m_position, m_min, m_max);
    restyle();
}

void AngularMeter::setPosition(double v)
{
    if (std::isnan(v)) return;
    if (changeValue(m_position, clampToScale(v, m_min, m_max))) update();
}

// Values read by rebuild (range, angle, offset, spacing, decimals, label count and offset, tick
// and zone colours) go through restyle; the rest are read only by paintEvent. Ticks is at least 1
// because it divides in the tick loop. A needle length or radius of -1 selects the automatic value
// in paintEvent.
void AngularMeter::setAngle(int d) { if (changeValue(m_angle, std::clamp(d, 10, 360))) restyle(); }
void AngularMeter::setAngleOffset(int d) { if (changeValue(m_angleOffset, d)) restyle(); }
void AngularMeter::setCaption(const QString& t) { if (changeValue(m_caption, t)) update(); }
void AngularMeter::setCaptionOffsetX(int px) { if (changeValue(m_captionX, px)) update(); }
void AngularMeter::setCaptionOffsetY(int px) { if (changeValue(m_captionY, px)) update(); }
void AngularMeter::setCenterDotColor(qint64 c) { if (m_dotColor.set(c)) update(); }
void AngularMeter::setCenterDotWidth(int px) { if (changeValue(m_dotWidth, std::max(0, px))) update(); }
void AngularMeter::setColor(qint64 c) { if (m_color.set(c)) update(); }
void AngularMeter::setColor1(qint64 c) { if (m_zone1.set(c)) restyle(); }
void AngularMeter::setColor2(qint64 c) { if (m_zone2.set(c)) restyle(); }
void AngularMeter::setColor3(qint64 c) { if (m_zone3.set(c)) restyle(); }
void AngularMeter::setPercent1(int p) { if (changeValue(m_percent1, std::clamp(p, 0, 100))) update(); }
void AngularMeter::setPercent2(int p) { if (changeValue(m_percent2, std::clamp(p, 0, 100))) update(); }
void AngularMeter::setDecimals(int n) { if (changeValue(m_decimals, std::clamp(n, 0, 6))) restyle(); }
void AngularMeter::setNeedleBaseWidth(int px) { if (changeValue(m_needleBase, std::max(0, px))) update(); }
void AngularMeter::setNeedleColor(qint64 c) { if (m_needleColor.set(c)) update(); }
void AngularMeter::setNeedleLength(int px) { if (changeValue(m_needleLength, std::max(-1, px))) update(); }
void AngularMeter::setNeedleRadius(int px) { if (changeValue(m_needleRadius, std::max(-1, px))) update(); }
void AngularMeter::setSpacing(int px) { if (changeValue(m_spacing, std::max(0, px))) restyle(); }
void AngularMeter::setTicks(int n) { if (changeValue(m_ticks, std::clamp(n, 1, 1000))) update(); }
void AngularMeter::setTicksColor(qint64 c) { if (m_ticksColor.set(c)) restyle(); }
void AngularMeter::setTicksEnlarge(int n) { if (changeValue(m_ticksEnlarge, std::max(0, n))) update(); }
void AngularMeter::setTicksMax(int px) { if (changeValue(m_ticksMax, std::max(0, px))) update(); }
void AngularMeter::setTicksMin(int px) { if (changeValue(m_ticksMin, std::max(0, px))) update(); }
void AngularMeter::setLabels(int n) { if (changeValue(m_labels, std::clamp(n, 0, 100))) restyle(); }
void AngularMeter::setLabelsOffset(int px) { if (changeValue(m_labelsOffset, px)) restyle(); }
void AngularMeter::setTransparent(bool on) { if (changeValue(m_transparent, on)) update(); }
void AngularMeter::setFontColor(qint64 c) { if (m_fontColor.set(c)) update(); }

QSize AngularMeter::sizeHint() const { return QSize(180, 180); }

void AngularMeter::restyle()
{
    m_dirty = true;
    update();
}

// Label widths come from font metrics, so a font change must rebuild them.
void AngularMeter::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::FontChange) restyle();
    QWidget::changeEvent(e);
}

QPointF AngularMeter::centre() const
{
    rebuild();
    return m_centre;
}
double AngularMeter::tickRadius() const
{
    rebuild();
    return m_radius;
}

// With Angle 270 and AngleOffset 0, fraction 0 gives 135 and 1 gives 405; the offset turns the
// whole scale.
double AngularMeter::angleOf(double fraction) const
{
    return 270.0 + m_angleOffset - m_angle / 2.0 + fraction * m_angle;
}

double AngularMeter::needleAngle() const { return angleOf(scaleFraction(m_position, m_min, m_max)); }

// The fields it writes are mutable, so the const getters centre() and tickRadius() can rebuild on
// demand.
void AngularMeter::rebuild() const
{
    if (!m_dirty && m_builtSize == size()) return;
    m_dirty = false;
    m_builtSize = size();

    const double a0 = angleOf(0.0), a1 = angleOf(1.0);
    const QRectF area = QRectF(rect()).adjusted(m_spacing, m_spacing, -m_spacing, -m_spacing);
    // A spacing too large for the widget leaves an invalid rectangle, so the whole widget is used
    // instead.
    fitDial(area.isValid() ? area : QRectF(rect()), arcBounds(a0, a1), m_centre, m_radius);

    m_tickPen = QPen(m_ticksColor.color(), 1.2, Qt::SolidLine, Qt::FlatCap);
    const StoredColor* zones[3] = {&m_zone1, &m_zone2, &m_zone3};
    for (int z = 0; z < 3; ++z) m_zonePens[z] = QPen(zones[z]->color(), 3.0, Qt::SolidLine, Qt::FlatCap);

    m_labelTexts.clear();
    // Decimals of 2 gives the mask "0.00"; 0 gives "0".
    const QString mask = m_decimals > 0 ? QStringLiteral("0.") + QString(m_decimals, QLatin1Char('0')) : QStringLiteral("0");
    // Min 0, max 50 and 5 labels give 0 to 50 in steps of 10. std::max keeps a label count of 0
    // from dividing by zero; it yields the single text for Min, which paintEvent never draws.
    for (int i = 0; i <= m_labels; ++i) m_labelTexts.append(FormatFloat(mask, m_min + (m_max - m_min) * i / std::max(1, m_labels)));
    const QFontMetricsF fm(font());
    double widest = 0;
    for (const QString& l : m_labelTexts) widest = std::max(widest, fm.horizontalAdvance(l));
    // This radius has to match the one the labels are drawn on in paintEvent.
    m_labelStride = labelStride(m_radius + m_labelsOffset, m_angle, m_labels, widest);
}

void AngularMeter::paintEvent(QPaintEvent*)
{
    rebuild();
    QPainter p(this);
    if (!m_transparent && m_color.visible()) p.fillRect(rect(), m_color.color());
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = m_centre;
    const double R = m_radius;

    // Zones along the inside of the tick circle.
    const double zr = R - 2.5;
    // The zones are stroked 2.5 pixels inside the tick circle, so the 3-pixel zone pen stays clear
    // of the ticks.
    const QRectF zoneRect(c.x() - zr, c.y() - zr, 2 * zr, 2 * zr);
    // The cuts are sorted, so Percent1 of 70 and Percent2 of 40 still give zones of 0 to 0.4, 0.4
    // to 0.7 and 0.7 to 1.
    const double cut1 = std::min(m_percent1, m_percent2) / 100.0, cut2 = std::max(m_percent1, m_percent2) / 100.0;
    const StoredColor* zones[3] = {&m_zone1, &m_zone2, &m_zone3};
    const double from[3] = {0.0, cut1, cut2}, to[3] = {cut1, cut2, 1.0};
    p.setBrush(Qt::NoBrush);
    for (int z = 0; z < 3; ++z) {
        // A zone with an invisible colour or no width, such as two equal percents, is skipped.
        if (!zones[z]->visible() || to[z] <= from[z]) continue;
        p.setPen(m_zonePens[z]);
        const double start = angleOf(from[z]);
        // QPainter arcs take sixteenths of a degree counted counter-clockwise, so the clockwise
        // angles are negated. The sweep is the zone's share of the whole Angle.
        p.drawArc(zoneRect, int(std::lround(-start * 16)), int(std::lround(-(to[z] - from[z]) * m_angle * 16)));
    }

    // Ticks point outward from the tick circle; every TicksEnlarge-th is long.
    if (m_ticksColor.visible()) {
        p.setPen(m_tickPen);
        for (int i = 0; i <= m_ticks; ++i) {
            // At a full circle the last tick would repeat the first.
            if (i == m_ticks && m_angle >= 360) break;
            // Counting starts at tick 0, so Ticks 10 with TicksEnlarge 5 makes ticks 0, 5 and 10
            // long. A TicksEnlarge of 0 makes none long.
            const bool big = m_ticksEnlarge > 0 && i % m_ticksEnlarge == 0;
            const double a = angleOf(double(i) / m_ticks);
            p.drawLine(polarPoint(c, R, a), polarPoint(c, R + (big ? m_ticksMax : m_ticksMin), a));
        }
    }

    const QFontMetricsF fm(font());
    if (m_fontColor.visible()) {
        p.setPen(m_fontColor.color());
        const int last = m_angle >= 360 ? m_labels - 1 : m_labels;
        // The m_labels > 0 test keeps the division by the label count safe; a full circle drops
        // the last label for the same reason it drops the last tick.
        for (int i = 0; i <= last && m_labels > 0; i += m_labelStride) {
            const QPointF at = polarPoint(c, R + m_labelsOffset, angleOf(double(i) / m_labels));
            const double w = fm.horizontalAdvance(m_labelTexts.at(i));
            p.drawText(QRectF(at.x() - w / 2 - 1, at.y() - fm.height() / 2, w + 2, fm.height()), Qt::AlignCenter, m_labelTexts.at(i));
        }
        // The caption sits below the centre, shifted by the caption offsets, and shares the font
        // colour's visibility.
        if (!m_caption.isEmpty())
            p.drawText(QRectF(c.x() - R + m_captionX, c.y() + fm.height() * 0.6 + m_captionY, 2 * R, fm.height()), Qt::AlignCenter, m_caption);
    }

    // Needle: a wedge from its base width to a point.
    if (m_needleColor.visible()) {
        const double a = needleAngle();
        // A NeedleRadius of -1 puts the tip 1 pixel inside the tick circle.
        const double tipR = m_needleRadius >= 0 ? m_needleRadius : R - 1;
        // A NeedleLength of -1 starts the wedge at the centre; a length longer than the tip radius
        // is floored to the centre too. With R 80, radius -1 and length 20, the tip is at 79 and
        // the base at 59.
        const double baseR = m_needleLength >= 0 ? std::max(0.0, tipR - m_needleLength) : 0.0;
        const QPointF base = polarPoint(c, baseR, a);
        const double hw = m_needleBase / 2.0;
        const QPointF wedge[3] = {polarPoint(base, hw, a - 90.0), polarPoint(c, tipR, a), polarPoint(base, hw, a + 90.0)};
        p.setPen(Qt::NoPen);
        p.setBrush(m_needleColor.color());
        p.drawPolygon(wedge, 3);
    }
    // The dot is drawn after the needle so it covers the wedge's base; CenterDotWidth is its
    // diameter.
    if (m_dotColor.visible() && m_dotWidth > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_dotColor.color());
        p.drawEllipse(c, m_dotWidth / 2.0, m_dotWidth / 2.0);
    }
}

} // namespace qr
