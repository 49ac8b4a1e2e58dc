#pragma once
// The gauge of a dashboard item whose GaugeType row reads "Gauge Bar": a
// round dial with divisions, sub-divisions, their values in the value font
// and a needle; optionally a face (inner circle with gloss), an outer rim, a
// coloured arc along the scale, a dial text and a digital readout.
//
// Angles are in degrees, clockwise from three o'clock, and may exceed 360:
// the scale runs from arcStartAngle (minimum) to arcStopAngle (maximum), e.g.
// 135 to 405 for a three-quarter dial open at the bottom, 180 to 360 for the
// upper half. The face and the rim are drawn from circleStartValue to
// circleEndValue (0 to 360 is the full circle).
//
// Opacities run from 0 (invisible) to 255. The value is a double, not rounded.
#include "widgets/WidgetProps.h"

#include <QFontMetricsF>
#include <QPen>
#include <QStringList>
#include <QWidget>

namespace qr {

class SmoothGauge : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double minimumValue READ minimumValue WRITE setMinimumValue)
    Q_PROPERTY(double maximumValue READ maximumValue WRITE setMaximumValue)
    Q_PROPERTY(double value READ value WRITE setValue)
    Q_PROPERTY(double arcStartAngle READ arcStartAngle WRITE setArcStartAngle)
    Q_PROPERTY(double arcStopAngle READ arcStopAngle WRITE setArcStopAngle)
    Q_PROPERTY(double circleStartValue READ circleStartValue WRITE setCircleStartValue)
    Q_PROPERTY(double circleEndValue READ circleEndValue WRITE setCircleEndValue)
    Q_PROPERTY(qint64 arcColor READ arcColor WRITE setArcColor)
    Q_PROPERTY(int arcOpacity READ arcOpacity WRITE setArcOpacity)
    Q_PROPERTY(int arcWidth READ arcWidth WRITE setArcWidth)
    Q_PROPERTY(QString dialText READ dialText WRITE setDialText)
    Q_PROPERTY(bool digitsVisible READ digitsVisible WRITE setDigitsVisible)
    Q_PROPERTY(qint64 digitColor READ digitColor WRITE setDigitColor)
    Q_PROPERTY(qint64 digitBackgroundColor READ digitBackgroundColor WRITE setDigitBackgroundColor)
    Q_PROPERTY(int digitBackgroundOpacity READ digitBackgroundOpacity WRITE setDigitBackgroundOpacity)
    Q_PROPERTY(qint64 innerCircleColor READ innerCircleColor WRITE setInnerCircleColor)
    Q_PROPERTY(int innerCircleOpacity READ innerCircleOpacity WRITE setInnerCircleOpacity)
    Q_PROPERTY(int glossOpacity READ glossOpacity WRITE setGlossOpacity)
    Q_PROPERTY(qint64 outerRimColor READ outerRimColor WRITE setOuterRimColor)
    Q_PROPERTY(int outerRimOpacity READ outerRimOpacity WRITE setOuterRimOpacity)
    Q_PROPERTY(int outerRimWidth READ outerRimWidth WRITE setOuterRimWidth)
    Q_PROPERTY(qint64 divisionColor READ divisionColor WRITE setDivisionColor)
    Q_PROPERTY(int divisions READ divisions WRITE setDivisions)
    Q_PROPERTY(int divisionWidth READ divisionWidth WRITE setDivisionWidth)
    Q_PROPERTY(qint64 subDivisionColor READ subDivisionColor WRITE setSubDivisionColor)
    Q_PROPERTY(int subDivisions READ subDivisions WRITE setSubDivisions)
    Q_PROPERTY(int subDivisionWidth READ subDivisionWidth WRITE setSubDivisionWidth)
    Q_PROPERTY(qint64 needleColor READ needleColor WRITE setNeedleColor)
    Q_PROPERTY(qint64 needleCenterColor READ needleCenterColor WRITE setNeedleCenterColor)
    Q_PROPERTY(int needleCenterOpacity READ needleCenterOpacity WRITE setNeedleCenterOpacity)
    Q_PROPERTY(qint64 fontColor READ fontColor WRITE setFontColor)
public:
    explicit SmoothGauge(QWidget* parent = nullptr);

    // Scale and value. Non-finite numbers are ignored.
    double minimumValue() const { return m_min; }
    void setMinimumValue(double v);
    double maximumValue() const { return m_max; }
    void setMaximumValue(double v);
    double value() const { return m_value; }
    void setValue(double v);             // clamped to the scale

    double arcStartAngle() const { return m_arcStart; }
    void setArcStartAngle(double degrees);
    double arcStopAngle() const { return m_arcStop; }
    void setArcStopAngle(double degrees);
    double circleStartValue() const { return m_circleStart; }
    void setCircleStartValue(double degrees);
    double circleEndValue() const { return m_circleEnd; }
    void setCircleEndValue(double degrees);

    // Coloured band along the scale.
    qint64 arcColor() const { return m_arcColor.value(); }
    void setArcColor(qint64 c);
    int arcOpacity() const { return m_arcOpacity; }
    void setArcOpacity(int o);
    int arcWidth() const { return m_arcWidth; }
    void setArcWidth(int pixels);

    QString dialText() const { return m_dialText; }
    void setDialText(const QString& text);

    // Digital readout of the value below the centre.
    bool digitsVisible() const { return m_digits; }
    void setDigitsVisible(bool on);
    qint64 digitColor() const { return m_digitColor.value(); }
    void setDigitColor(qint64 c);
    qint64 digitBackgroundColor() const { return m_digitBack.value(); }
    void setDigitBackgroundColor(qint64 c);
    int digitBackgroundOpacity() const { return m_digitBackOpacity; }
    void setDigitBackgroundOpacity(int o);

    // Face and rim.
    qint64 innerCircleColor() const { return m_innerColor.value(); }
    void setInnerCircleColor(qint64 c);
    int innerCircleOpacity() const { return m_innerOpacity; }
    void setInnerCircleOpacity(int o);
    int glossOpacity() const { return m_glossOpacity; }
    void setGlossOpacity(int o);
    qint64 outerRimColor() const { return m_rimColor.value(); }
    void setOuterRimColor(qint64 c);
    int outerRimOpacity() const { return m_rimOpacity; }
    void setOuterRimOpacity(int o);
    int outerRimWidth() const { return m_rimWidth; }
    void setOuterRimWidth(int pixels);

    // Scale marks: divisions (numbered) and sub-divisions between them.
    qint64 divisionColor() const { return m_divColor.value(); }
    void setDivisionColor(qint64 c);
    int divisions() const { return m_divisions; }
    void setDivisions(int n);            // at least 1
    int divisionWidth() const { return m_divWidth; }
    void setDivisionWidth(int pixels);
    qint64 subDivisionColor() const { return m_subColor.value(); }
    void setSubDivisionColor(qint64 c);
    int subDivisions() const { return m_subDivisions; }
    void setSubDivisions(int n);         // sub-divisions per division, at least 1
    int subDivisionWidth() const { return m_subWidth; }
    void setSubDivisionWidth(int pixels);

    qint64 needleColor() const { return m_needleColor.value(); }
    void setNeedleColor(qint64 c);
    qint64 needleCenterColor() const { return m_needleCenter.value(); }
    void setNeedleCenterColor(qint64 c);
    int needleCenterOpacity() const { return m_needleCenterOpacity; }
    void setNeedleCenterOpacity(int o);

    // Colour of the value font (the widget's font): division values, dial text, digits.
    qint64 fontColor() const { return m_fontColor.value(); }
    void setFontColor(qint64 c);

    // The needle's angle for the present value (clockwise from three o'clock).
    double needleAngle() const;
    // The centre and radius of the dial in widget coordinates.
    QPointF dialCentre() const;
    double dialRadius() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent*) override;

private:
    void restyle();
    void rebuild() const;
    double scaleRadius() const;          // where the marks start, inside the rim
    double majorLength() const;
    double labelRadius(const QFontMetricsF& fm) const;                       // pens, label texts, geometry after a change

    double m_min = 0, m_max = 100, m_value = 0;
    double m_arcStart = 135, m_arcStop = 405;
    double m_circleStart = 0, m_circleEnd = 360;
    StoredColor m_arcColor{TColorNone};
    int m_arcOpacity = 255, m_arcWidth = 0;
    QString m_dialText;
    bool m_digits = false;
    StoredColor m_digitColor{0x000000};
    StoredColor m_digitBack{TColorNone};
    int m_digitBackOpacity = 255;
    StoredColor m_innerColor{0xF0F0F0};
    int m_innerOpacity = 255, m_glossOpacity = 0;
    StoredColor m_rimColor{0x404040};
    int m_rimOpacity = 255, m_rimWidth = 0;
    StoredColor m_divColor{0x000000};
    int m_divisions = 10, m_divWidth = 2;
    StoredColor m_subColor{0x000000};
    int m_subDivisions = 5, m_subWidth = 1;
    StoredColor m_needleColor{0x0000FF};
    StoredColor m_needleCenter{TColorNone};
    int m_needleCenterOpacity = 255;
    StoredColor m_fontColor{0x000000};

    // Built on change, read while painting.
    mutable bool m_dirty = true;
    mutable QSize m_builtSize;                    // the size the geometry was built for
    mutable QPointF m_centre;
    mutable double m_radius = 0;
    mutable QPen m_divPen, m_subPen, m_arcPen;
    mutable QStringList m_labels;                 // one per division mark
    mutable QString m_digitText;
    mutable int m_labelStride = 1;        // draw every n-th division value
};

} // namespace qr
