#include "widgets/ProgressWheel.h"

#include "widgets/ValueRange.h"

#include <QPainter>

namespace qr {

ProgressWheel::ProgressWheel(QWidget* parent) : QWidget(parent) {}

void ProgressWheel::setMinValue(int v)
{
    if (!changeValue(m_min, v)) return;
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
    if (!changeValue(m_position, clampToScale(v, m_min, m_max))) return;
    if (m_showText) m_dirty = true;
    update();
}

void ProgressWheel::setShowText(bool on) { if (changeValue(m_showText, on)) restyle(); }
void ProgressWheel::setGradientMode(GradientMode m) { if (changeValue(m_gradientMode, m)) restyle(); }
void ProgressWheel::setInnerSize(int px) { if (changeValue(m_innerSize, std::max(0, px))) restyle(); }
void ProgressWheel::setStartAngle(int d) { if (changeValue(m_startAngle, d)) restyle(); }
void ProgressWheel::setProgressModel(int m) { if (changeValue(m_model, m == 1 ? 1 : 0)) restyle(); }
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

void ProgressWheel::resizeEvent(QResizeEvent*) { m_dirty = true; }

void ProgressWheel::rebuild()
{
    if (!m_dirty) return;
    m_dirty = false;
}

void ProgressWheel::paintEvent(QPaintEvent*)
{
    rebuild();
    QPainter p(this);
}

} // namespace qr
