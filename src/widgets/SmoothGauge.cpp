#include "widgets/SmoothGauge.h"

#include "widgets/ValueRange.h"

#include <QEvent>
#include <QPainter>
#include <cmath>

namespace qr {

namespace {
int opacity(int o) { return std::clamp(o, 0, 255); }
}

SmoothGauge::SmoothGauge(QWidget* parent) : QWidget(parent) {}

void SmoothGauge::setMinimumValue(double v)
{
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
    if (std::isnan(v)) return;
    if (!changeValue(m_value, clampToScale(v, m_min, m_max))) return;
    if (m_digits) m_dirty = true;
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
void SmoothGauge::setDigitsVisible(bool on) { if (changeValue(m_digits, on)) restyle(); }
void SmoothGauge::setDigitColor(qint64 c) { if (m_digitColor.set(c)) update(); }
void SmoothGauge::setDigitBackgroundColor(qint64 c) { if (m_digitBack.set(c)) update(); }
void SmoothGauge::setDigitBackgroundOpacity(int o) { if (changeValue(m_digitBackOpacity, opacity(o))) update(); }
void SmoothGauge::setInnerCircleColor(qint64 c) { if (m_innerColor.set(c)) update(); }
void SmoothGauge::setInnerCircleOpacity(int o) { if (changeValue(m_innerOpacity, opacity(o))) update(); }
void SmoothGauge::setGlossOpacity(int o) { if (changeValue(m_glossOpacity, opacity(o))) update(); }
void SmoothGauge::setOuterRimColor(qint64 c) { if (m_rimColor.set(c)) update(); }
void SmoothGauge::setOuterRimOpacity(int o) { if (changeValue(m_rimOpacity, opacity(o))) update(); }
void SmoothGauge::setOuterRimWidth(int w) { if (changeValue(m_rimWidth, std::max(0, w))) restyle(); }
void SmoothGauge::setDivisionColor(qint64 c) { if (m_divColor.set(c)) restyle(); }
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

void SmoothGauge::resizeEvent(QResizeEvent*) { m_dirty = true; }

void SmoothGauge::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::FontChange) restyle();
    QWidget::changeEvent(e);
}

double SmoothGauge::needleAngle() const
{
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
    if (!m_dirty) return;
    m_dirty = false;
    m_centre = QPointF(width() / 2.0, height() / 2.0);
    m_radius = std::min(width(), height()) / 2.0 - 1;
}

void SmoothGauge::paintEvent(QPaintEvent*)
{
    rebuild();
    QPainter p(this);
}

} // namespace qr
