/*
 * Paints a two-position lever switch. Each setter stores its value through changeValue or
 * StoredColor::set and repaints only when the value really changed. paintEvent draws in layers,
 * each covering the one before: the plate with its border and optional bevel, then the dark slot,
 * then the knob at knobCentre. Nothing is cached between paints: the knob's size and place are
 * worked out from the present size each time.
 */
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

namespace {
// Sizes scale with the widget; 26 x 26 is the size the dashboards use.
double knobRadius(const QSize& s) { return std::max(3.0, std::min(s.width(), s.height()) * 0.23); }
}

QPointF ToggleSwitch::knobCentre() const
{
    // k is the knob radius plus a 3-pixel margin from the edge. At 26 x 26 the radius is 26 * 0.23
    // = 5.98 and k = 8.98, so a vertical switch that is on has its centre at (13, 8.98) and one
    // that is off at (13, 17.02).
    const double k = knobRadius(size()) + 3.0;
    if (m_orientation == Qt::Horizontal)
        return QPointF(m_style == TopRight ? width() - k : k, height() / 2.0);
    return QPointF(width() / 2.0, m_style == TopRight ? k : height() - k);
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel antialiased border on whole pixels inside the widget
    // instead of half outside it.
    const QRectF plate = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);

    // Plate with its border.
    p.setPen(m_borderColor.visible() ? QPen(m_borderColor.color(), 1.0) : QPen(Qt::NoPen));
    p.setBrush(m_color.visible() ? QBrush(m_color.color()) : QBrush(Qt::NoBrush));
    p.drawRoundedRect(plate, 3, 3);
    // The bevel draws light top and left edges and dark bottom and right ones just inside the
    // border, so the plate looks raised.
    if (m_bevel) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QColor(255, 255, 255, 170));
        p.drawLine(QPointF(2, 1.5), QPointF(width() - 2, 1.5));
        p.drawLine(QPointF(1.5, 2), QPointF(1.5, height() - 2));
        p.setPen(QColor(0, 0, 0, 110));
        p.drawLine(QPointF(2, height() - 1.5), QPointF(width() - 2, height() - 1.5));
        p.drawLine(QPointF(width() - 1.5, 2), QPointF(width() - 1.5, height() - 2));
    }

    // Slot the lever travels in.
    const double r = knobRadius(size());
    const bool horizontal = m_orientation == Qt::Horizontal;
    // The slot is 1.1 times the knob radius thick and at least 3 pixels (6.58 at 26 x 26). It runs
    // the widget's length less 3.5 pixels at each end.
    const double slotThick = std::max(3.0, r * 1.1);
    const QRectF slot = horizontal ? QRectF(3.5, height() / 2.0 - slotThick / 2, width() - 7, slotThick)
                                   : QRectF(width() / 2.0 - slotThick / 2, 3.5, slotThick, height() - 7);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 40, 40));
    p.drawRoundedRect(slot, slotThick / 2, slotThick / 2);

    // Lever knob: a dark rim, a light body and a highlight towards the top left.
    const QPointF k = knobCentre();
    p.setBrush(QColor(70, 70, 70));
    p.drawEllipse(k, r, r);
    p.setBrush(QColor(214, 216, 220));
    // The body is 1 pixel smaller than the rim ellipse, which leaves a 1-pixel dark ring around
    // it.
    p.drawEllipse(k, r - 1.0, r - 1.0);
    p.setBrush(QColor(255, 255, 255, 200));
    // The highlight sits 0.3 radius up and left of the centre, at about a third of the knob's
    // size.
    p.drawEllipse(k - QPointF(r * 0.3, r * 0.3), r * 0.35, r * 0.35);
}

} // namespace qr
