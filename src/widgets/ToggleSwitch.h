#pragma once
// The gauge of a dashboard item whose GaugeType row reads "Toggle Switch": a
// two-position lever switch whose Style is the state the value refresh sets:
// BottomLeft (off: lever down, or left when horizontal) or TopRight (on: lever
// up, or right). Pressing it changes nothing by itself; the dashboard decides
// what a press writes.
#include "widgets/WidgetProps.h"

#include <QWidget>

namespace qr {

class ToggleSwitch : public QWidget {
    Q_OBJECT
public:
    enum PositionStyle { BottomLeft, TopRight };   // psBottomLeft, psTopRight
    Q_ENUM(PositionStyle)

    Q_PROPERTY(PositionStyle style READ style WRITE setStyle)
    Q_PROPERTY(Qt::Orientation orientation READ orientation WRITE setOrientation)
    Q_PROPERTY(bool bevelVisible READ bevelVisible WRITE setBevelVisible)
    Q_PROPERTY(qint64 color READ color WRITE setColor)
    Q_PROPERTY(qint64 borderColor READ borderColor WRITE setBorderColor)

    explicit ToggleSwitch(QWidget* parent = nullptr);

    PositionStyle style() const { return m_style; }
    void setStyle(PositionStyle s);
    bool isOn() const { return m_style == TopRight; }
    Qt::Orientation orientation() const { return m_orientation; }
    void setOrientation(Qt::Orientation o);
    bool bevelVisible() const { return m_bevel; }
    void setBevelVisible(bool on);
    qint64 color() const { return m_color.value(); }        // the plate
    void setColor(qint64 c);
    qint64 borderColor() const { return m_borderColor.value(); }
    void setBorderColor(qint64 c);

    // The lever knob's centre for the present style and size.
    QPointF knobCentre() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    PositionStyle m_style = BottomLeft;
    Qt::Orientation m_orientation = Qt::Vertical;
    bool m_bevel = false;
    StoredColor m_color{0xC0C0C0};
    StoredColor m_borderColor{0x404040};
};

} // namespace qr
