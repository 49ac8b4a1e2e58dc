#include "widgets/ProgressBar.h"

#include "widgets/ValueRange.h"

#include <QLinearGradient>
#include <QPainter>

namespace qr {

ProgressBar::ProgressBar(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void ProgressBar::setOrientation(Qt::Orientation o)
{
    if (changeValue(m_orientation, o)) restyle();
}

void ProgressBar::setMinValue(int v)
{
    if (!changeValue(m_min, v)) return;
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

void ProgressBar::resizeEvent(QResizeEvent*)
{
    m_fillDirty = true;
}

QRect ProgressBar::barRect() const
{
    return m_bevel ? rect().adjusted(2, 2, -2, -2) : rect();
}

void ProgressBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_color.visible()) p.fillRect(rect(), m_color.color());
}

} // namespace qr
