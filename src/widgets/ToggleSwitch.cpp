#include "widgets/ToggleSwitch.h"

#include <QPainter>

namespace qr {

ToggleSwitch::ToggleSwitch(QWidget* parent) : QWidget(parent) {}

void ToggleSwitch::setStyle(PositionStyle s) { if (changeValue(m_style, s)) update(); }
void ToggleSwitch::setOrientation(Qt::Orientation o) { if (changeValue(m_orientation, o)) update(); }
void ToggleSwitch::setBevelVisible(bool on) { if (changeValue(m_bevel, on)) update(); }
void ToggleSwitch::setColor(qint64 c) { if (m_color.set(c)) update(); }
void ToggleSwitch::setBorderColor(qint64 c) { if (m_borderColor.set(c)) update(); }

QSize ToggleSwitch::sizeHint() const { return QSize(26, 26); }

QPointF ToggleSwitch::knobCentre() const
{
    return QPointF(width() / 2.0, height() / 2.0);
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
}

} // namespace qr
