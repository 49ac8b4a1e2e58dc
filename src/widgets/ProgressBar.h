#pragma once
// The gauge of a dashboard item whose GaugeType row reads "Progress Bar":
// a bar filled from its minimum end, horizontal from the left, vertical from
// the bottom, with a gradient from StartColor (minimum end) to EndColor
// (maximum end), or StartColor alone without the gradient. Not smooth: the
// filled part is drawn as blocks Step pixels long.
#include "widgets/WidgetProps.h"

#include <QBrush>
#include <QWidget>

namespace qr {

class ProgressBar : public QWidget {
    Q_OBJECT
    Q_PROPERTY(Qt::Orientation orientation READ orientation WRITE setOrientation)
    Q_PROPERTY(int minValue READ minValue WRITE setMinValue)
    Q_PROPERTY(int maxValue READ maxValue WRITE setMaxValue)
    Q_PROPERTY(int position READ position WRITE setPosition)
    Q_PROPERTY(bool smooth READ smooth WRITE setSmooth)
    Q_PROPERTY(int step READ step WRITE setStep)
    Q_PROPERTY(bool gradient READ gradient WRITE setGradient)
    Q_PROPERTY(bool bevelVisible READ bevelVisible WRITE setBevelVisible)
    Q_PROPERTY(qint64 color READ color WRITE setColor)
    Q_PROPERTY(qint64 startColor READ startColor WRITE setStartColor)
    Q_PROPERTY(qint64 endColor READ endColor WRITE setEndColor)
public:
    explicit ProgressBar(QWidget* parent = nullptr);

    Qt::Orientation orientation() const { return m_orientation; }
    void setOrientation(Qt::Orientation o);
    int minValue() const { return m_min; }
    void setMinValue(int v);             // the position is kept on the scale
    int maxValue() const { return m_max; }
    void setMaxValue(int v);
    int position() const { return m_position; }
    void setPosition(int v);             // clamped to the scale
    bool smooth() const { return m_smooth; }
    void setSmooth(bool on);
    int step() const { return m_step; }
    void setStep(int pixels);            // block length when not smooth; at least 1
    bool gradient() const { return m_gradient; }
    void setGradient(bool on);
    bool bevelVisible() const { return m_bevel; }
    void setBevelVisible(bool on);

    // Colours as stored (0x00BBGGRR or a special value, common/TColor.h).
    qint64 color() const { return m_color.value(); }     // background
    void setColor(qint64 c);
    qint64 startColor() const { return m_startColor.value(); }
    void setStartColor(qint64 c);
    qint64 endColor() const { return m_endColor.value(); }
    void setEndColor(qint64 c);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void restyle();                       // repaint with a rebuilt fill brush
    void rebuildBrushes();
    QRect barRect() const;

    Qt::Orientation m_orientation = Qt::Horizontal;
    int m_min = 0;
    int m_max = 100;
    int m_position = 0;
    bool m_smooth = true;
    int m_step = 10;
    bool m_gradient = true;
    bool m_bevel = false;
    StoredColor m_color{0xDDDDDD};
    StoredColor m_startColor{0x00FF00};
    StoredColor m_endColor{0x0000FF};
    QBrush m_fill, m_gloss;               // built on change, never while painting
    bool m_fillDirty = true;
    QSize m_builtSize;                    // the size the brushes were built for
};

} // namespace qr
