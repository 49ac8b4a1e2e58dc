#pragma once
// The gauge of a dashboard item whose GaugeType row reads "Track Bar": a
// gutter with a thumb at the position and tick marks every Frequency units.
// It only shows a value; operators do not drag it.
#include "widgets/WidgetProps.h"

#include <QWidget>

namespace qr {

class TrackBar : public QWidget {
    Q_OBJECT
public:
    // Where the tick marks are drawn: below or right of the gutter, above or
    // left of it, on both sides, or none.
    enum TickMarks { TicksNone, TicksBottomRight, TicksTopLeft, TicksBoth };
    Q_ENUM(TickMarks)

    Q_PROPERTY(Qt::Orientation orientation READ orientation WRITE setOrientation)
    Q_PROPERTY(int minValue READ minValue WRITE setMinValue)
    Q_PROPERTY(int maxValue READ maxValue WRITE setMaxValue)
    Q_PROPERTY(int position READ position WRITE setPosition)
    Q_PROPERTY(int frequency READ frequency WRITE setFrequency)
    Q_PROPERTY(TickMarks tickMarks READ tickMarks WRITE setTickMarks)
    Q_PROPERTY(qint64 tickColor READ tickColor WRITE setTickColor)
    Q_PROPERTY(qint64 gutterColor READ gutterColor WRITE setGutterColor)
    Q_PROPERTY(int gutterWidth READ gutterWidth WRITE setGutterWidth)
    Q_PROPERTY(qint64 color READ color WRITE setColor)

    explicit TrackBar(QWidget* parent = nullptr);

    Qt::Orientation orientation() const { return m_orientation; }
    void setOrientation(Qt::Orientation o);
    int minValue() const { return m_min; }
    void setMinValue(int v);
    int maxValue() const { return m_max; }
    void setMaxValue(int v);
    int position() const { return m_position; }
    void setPosition(int v);             // clamped to the scale
    int frequency() const { return m_frequency; }
    void setFrequency(int units);        // at least 1
    TickMarks tickMarks() const { return m_tickMarks; }
    void setTickMarks(TickMarks t);
    qint64 tickColor() const { return m_tickColor.value(); }
    void setTickColor(qint64 c);
    qint64 gutterColor() const { return m_gutterColor.value(); }
    void setGutterColor(qint64 c);
    int gutterWidth() const { return m_gutterWidth; }
    void setGutterWidth(int pixels);     // 0 or more
    qint64 color() const { return m_color.value(); }     // background
    void setColor(qint64 c);

    // The thumb's centre along the gutter, in widget coordinates (x when
    // horizontal, y when vertical).
    int thumbCentre() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int trackStart() const;
    int trackEnd() const;
    int pixelOf(double value) const;

    Qt::Orientation m_orientation = Qt::Horizontal;
    int m_min = 0;
    int m_max = 100;
    int m_position = 0;
    int m_frequency = 10;
    TickMarks m_tickMarks = TicksBoth;
    StoredColor m_tickColor{0x000000};
    StoredColor m_gutterColor{0x808080};
    int m_gutterWidth = 4;
    StoredColor m_color{0xF0F0F0};
};

} // namespace qr
