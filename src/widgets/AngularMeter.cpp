#include "widgets/AngularMeter.h"

#include "widgets/ValueRange.h"

#include <QEvent>
#include <QPainter>
#include <cmath>

namespace qr {

AngularMeter::AngularMeter(QWidget* parent) : QWidget(parent) {}

void AngularMeter::setMinValue(double v)
{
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

void AngularMeter::setAngle(int d) { if (changeValue(m_angle, std::clamp(d, 10, 360))) restyle(); }
void AngularMeter::setAngleOffset(int d) { if (changeValue(m_angleOffset, d)) restyle(); }
void AngularMeter::setCaption(const QString& t) { if (changeValue(m_caption, t)) update(); }
void AngularMeter::setCaptionOffsetX(int px) { if (changeValue(m_captionX, px)) update(); }
void AngularMeter::setCaptionOffsetY(int px) { if (changeValue(m_captionY, px)) update(); }
void AngularMeter::setCenterDotColor(qint64 c) { if (m_dotColor.set(c)) update(); }
void AngularMeter::setCenterDotWidth(int px) { if (changeValue(m_dotWidth, std::max(0, px))) update(); }
void AngularMeter::setColor(qint64 c) { if (m_color.set(c)) update(); }
void AngularMeter::setColor1(qint64 c) { if (m_zone1.set(c)) update(); }
void AngularMeter::setColor2(qint64 c) { if (m_zone2.set(c)) update(); }
void AngularMeter::setColor3(qint64 c) { if (m_zone3.set(c)) update(); }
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

void AngularMeter::resizeEvent(QResizeEvent*) { m_dirty = true; }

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

double AngularMeter::angleOf(double fraction) const
{
    return 270.0 + m_angleOffset - m_angle / 2.0 + fraction * m_angle;
}

double AngularMeter::needleAngle() const { return angleOf(scaleFraction(m_position, m_min, m_max)); }

void AngularMeter::rebuild() const
{
    if (!m_dirty) return;
    m_dirty = false;
}

void AngularMeter::paintEvent(QPaintEvent*)
{
    rebuild();
    QPainter p(this);
}

} // namespace qr
