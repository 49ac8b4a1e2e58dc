#pragma once
// The gauge of a dashboard item whose GaugeType row reads "Circle Bar": a
// ring whose done part grows with the position over the remaining part, with
// a hole of InnerSize pixels in the middle.
//
// StartAngle is in degrees counter-clockwise from three o'clock (0 = three
// o'clock, 90 = twelve, 270 = six). Progress model 0 fills clockwise from the
// start angle; model 1 fills from the start angle to both sides at once (a
// level rising from the bottom with start angle 270). With the angle gradient
// the done part runs from ColorDoneMin at the start to ColorDoneMax at the
// full mark; without it the done part is ColorDoneMax.
#include "widgets/WidgetProps.h"

#include <QPen>
#include <QString>
#include <QWidget>

namespace qr {

class ProgressWheel : public QWidget {
    Q_OBJECT
public:
    enum GradientMode { GradientNone, GradientAngle };
    Q_ENUM(GradientMode)

    Q_PROPERTY(int minValue READ minValue WRITE setMinValue)
    Q_PROPERTY(int maxValue READ maxValue WRITE setMaxValue)
    Q_PROPERTY(int position READ position WRITE setPosition)
    Q_PROPERTY(bool showText READ showText WRITE setShowText)
    Q_PROPERTY(GradientMode gradientMode READ gradientMode WRITE setGradientMode)
    Q_PROPERTY(int innerSize READ innerSize WRITE setInnerSize)
    Q_PROPERTY(int startAngle READ startAngle WRITE setStartAngle)
    Q_PROPERTY(int progressModel READ progressModel WRITE setProgressModel)
    Q_PROPERTY(qint64 color READ color WRITE setColor)
    Q_PROPERTY(qint64 colorInner READ colorInner WRITE setColorInner)
    Q_PROPERTY(qint64 colorRemain READ colorRemain WRITE setColorRemain)
    Q_PROPERTY(qint64 colorDoneMin READ colorDoneMin WRITE setColorDoneMin)
    Q_PROPERTY(qint64 colorDoneMax READ colorDoneMax WRITE setColorDoneMax)

    explicit ProgressWheel(QWidget* parent = nullptr);

    int minValue() const { return m_min; }
    void setMinValue(int v);
    int maxValue() const { return m_max; }
    void setMaxValue(int v);
    int position() const { return m_position; }
    void setPosition(int v);             // clamped to the scale
    bool showText() const { return m_showText; }
    void setShowText(bool on);           // the done percentage in the middle
    GradientMode gradientMode() const { return m_gradientMode; }
    void setGradientMode(GradientMode m);
    int innerSize() const { return m_innerSize; }
    void setInnerSize(int pixels);       // hole diameter, 0 or more
    int startAngle() const { return m_startAngle; }
    void setStartAngle(int degrees);
    int progressModel() const { return m_model; }
    void setProgressModel(int model);    // 0 or 1; other values count as 0

    qint64 color() const { return m_color.value(); }          // background around the ring
    void setColor(qint64 c);
    qint64 colorInner() const { return m_colorInner.value(); } // the hole
    void setColorInner(qint64 c);
    qint64 colorRemain() const { return m_colorRemain.value(); }
    void setColorRemain(qint64 c);
    qint64 colorDoneMin() const { return m_colorDoneMin.value(); }
    void setColorDoneMin(qint64 c);
    qint64 colorDoneMax() const { return m_colorDoneMax.value(); }
    void setColorDoneMax(qint64 c);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void restyle();
    void rebuild();                       // ring geometry, pens and gradient
    void updateText();

    int m_min = 0, m_max = 100, m_position = 0;
    bool m_showText = false;
    GradientMode m_gradientMode = GradientNone;
    int m_innerSize = 88;
    int m_startAngle = 0;
    int m_model = 0;
    StoredColor m_color{TColorNone};
    StoredColor m_colorInner{TColorNone};
    StoredColor m_colorRemain{0xDDDDDD};
    StoredColor m_colorDoneMin{0x00A000};
    StoredColor m_colorDoneMax{0x00A000};

    bool m_dirty = true;
    QSize m_builtSize;                    // the size the geometry was built for
    QRectF m_ringRect;                    // the circle through the middle of the ring
    QRectF m_holeRect;
    QPen m_remainPen, m_donePen;
    QString m_text;
};

} // namespace qr
