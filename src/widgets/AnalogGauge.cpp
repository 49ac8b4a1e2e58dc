#include "widgets/AnalogGauge.h"

#include "widgets/ValueRange.h"

#include <QEvent>
#include <QPainter>
#include <cmath>

namespace qr {

AnalogGauge::AnalogGauge(QWidget* parent) : QWidget(parent) {}

void AnalogGauge::setScale(double v)
{
    if (!std::isfinite(v) || !changeValue(m_scale, v)) return;
    m_position = clampToScale(m_position, 0.0, m_scale);
    restyle();
}

void AnalogGauge::setPosition(double v)
{
    if (std::isnan(v)) return;
    if (changeValue(m_position, clampToScale(v, 0.0, m_scale))) update();
}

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

void AnalogGauge::restyle()
{
    m_dirty = true;
    update();
}

void AnalogGauge::resizeEvent(QResizeEvent*) { m_dirty = true; }

void AnalogGauge::changeEvent(QEvent* e)
{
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

double AnalogGauge::needleAngle() const
{
    // The scale is symmetric about twelve o'clock (270 clockwise from three).
    return 270.0 - m_angle / 2.0 + scaleFraction(m_position, 0.0, m_scale) * m_angle;
}

void AnalogGauge::rebuild() const
{
    if (!m_dirty) return;
    m_dirty = false;
}

void AnalogGauge::paintEvent(QPaintEvent*)
{
    rebuild();
    QPainter p(this);
}

} // namespace qr
