#pragma once
// The gauge of a dashboard item whose GaugeType row reads "Compass": a
// needle over a circular scale of Angle degrees, centred on twelve o'clock
// and turned clockwise by AngleOffset, with Ticks tick intervals (every
// TicksEnlarge-th tick long), Labels numbered intervals, three coloured zones
// along the scale and a centre dot.
//
// Sizes: the tick circle lies Spacing pixels inside the widget; minor ticks
// are TicksMin pixels long, enlarged ones TicksMax; labels stand LabelsOffset
// pixels outside the tick circle. NeedleRadius is the distance from the
// centre to the needle's tip and NeedleLength how far the needle reaches back
// from there; -1 for either follows the widget's size (tip on the tick
// circle, needle from the centre).
#include "widgets/WidgetProps.h"

#include <QPen>
#include <QStringList>
#include <QWidget>

namespace qr {

class AngularMeter : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double minValue READ minValue WRITE setMinValue)
    Q_PROPERTY(double maxValue READ maxValue WRITE setMaxValue)
    Q_PROPERTY(double position READ position WRITE setPosition)
    Q_PROPERTY(int angle READ angle WRITE setAngle)
    Q_PROPERTY(int angleOffset READ angleOffset WRITE setAngleOffset)
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
    Q_PROPERTY(int captionOffsetX READ captionOffsetX WRITE setCaptionOffsetX)
    Q_PROPERTY(int captionOffsetY READ captionOffsetY WRITE setCaptionOffsetY)
    Q_PROPERTY(qint64 centerDotColor READ centerDotColor WRITE setCenterDotColor)
    Q_PROPERTY(int centerDotWidth READ centerDotWidth WRITE setCenterDotWidth)
    Q_PROPERTY(qint64 color READ color WRITE setColor)
    Q_PROPERTY(qint64 color1 READ color1 WRITE setColor1)
    Q_PROPERTY(qint64 color2 READ color2 WRITE setColor2)
    Q_PROPERTY(qint64 color3 READ color3 WRITE setColor3)
    Q_PROPERTY(int percent1 READ percent1 WRITE setPercent1)
    Q_PROPERTY(int percent2 READ percent2 WRITE setPercent2)
    Q_PROPERTY(int decimals READ decimals WRITE setDecimals)
    Q_PROPERTY(int needleBaseWidth READ needleBaseWidth WRITE setNeedleBaseWidth)
    Q_PROPERTY(qint64 needleColor READ needleColor WRITE setNeedleColor)
    Q_PROPERTY(int needleLength READ needleLength WRITE setNeedleLength)
    Q_PROPERTY(int needleRadius READ needleRadius WRITE setNeedleRadius)
    Q_PROPERTY(int spacing READ spacing WRITE setSpacing)
    Q_PROPERTY(int ticks READ ticks WRITE setTicks)
    Q_PROPERTY(qint64 ticksColor READ ticksColor WRITE setTicksColor)
    Q_PROPERTY(int ticksEnlarge READ ticksEnlarge WRITE setTicksEnlarge)
    Q_PROPERTY(int ticksMax READ ticksMax WRITE setTicksMax)
    Q_PROPERTY(int ticksMin READ ticksMin WRITE setTicksMin)
    Q_PROPERTY(int labels READ labels WRITE setLabels)
    Q_PROPERTY(int labelsOffset READ labelsOffset WRITE setLabelsOffset)
    Q_PROPERTY(bool transparent READ transparent WRITE setTransparent)
    Q_PROPERTY(qint64 fontColor READ fontColor WRITE setFontColor)
public:
    explicit AngularMeter(QWidget* parent = nullptr);

    // Scale and position; non-finite numbers are ignored.
    double minValue() const { return m_min; }
    void setMinValue(double v);
    double maxValue() const { return m_max; }
    void setMaxValue(double v);
    double position() const { return m_position; }
    void setPosition(double v);          // clamped to the scale

    int angle() const { return m_angle; }
    void setAngle(int degrees);          // sweep, 10 to 360
    int angleOffset() const { return m_angleOffset; }
    void setAngleOffset(int degrees);    // clockwise turn of the whole scale
    QString caption() const { return m_caption; }
    void setCaption(const QString& text); // drawn below the centre, moved by the offsets
    int captionOffsetX() const { return m_captionX; }
    void setCaptionOffsetX(int pixels);
    int captionOffsetY() const { return m_captionY; }
    void setCaptionOffsetY(int pixels);
    qint64 centerDotColor() const { return m_dotColor.value(); }
    void setCenterDotColor(qint64 c);
    int centerDotWidth() const { return m_dotWidth; }
    void setCenterDotWidth(int pixels);
    qint64 color() const { return m_color.value(); }   // background unless transparent
    void setColor(qint64 c);
    // Zones along the scale: color1 up to percent1 % of it, color2 up to percent2 %, color3 beyond.
    qint64 color1() const { return m_zone1.value(); }
    void setColor1(qint64 c);
    qint64 color2() const { return m_zone2.value(); }
    void setColor2(qint64 c);
    qint64 color3() const { return m_zone3.value(); }
    void setColor3(qint64 c);
    int percent1() const { return m_percent1; }
    void setPercent1(int percent);       // 0 to 100
    int percent2() const { return m_percent2; }
    void setPercent2(int percent);
    int decimals() const { return m_decimals; }
    void setDecimals(int n);             // of the label values, 0 to 6
    int needleBaseWidth() const { return m_needleBase; }
    void setNeedleBaseWidth(int pixels);
    qint64 needleColor() const { return m_needleColor.value(); }
    void setNeedleColor(qint64 c);
    int needleLength() const { return m_needleLength; }
    void setNeedleLength(int pixels);    // -1: automatic
    int needleRadius() const { return m_needleRadius; }
    void setNeedleRadius(int pixels);    // -1: automatic
    int spacing() const { return m_spacing; }
    void setSpacing(int pixels);
    int ticks() const { return m_ticks; }
    void setTicks(int intervals);        // 1 to 1000
    qint64 ticksColor() const { return m_ticksColor.value(); }
    void setTicksColor(qint64 c);
    int ticksEnlarge() const { return m_ticksEnlarge; }
    void setTicksEnlarge(int every);     // 0: none enlarged
    int ticksMax() const { return m_ticksMax; }
    void setTicksMax(int pixels);
    int ticksMin() const { return m_ticksMin; }
    void setTicksMin(int pixels);
    int labels() const { return m_labels; }
    void setLabels(int intervals);       // 0 (none) to 100
    int labelsOffset() const { return m_labelsOffset; }
    void setLabelsOffset(int pixels);
    bool transparent() const { return m_transparent; }
    void setTransparent(bool on);
    qint64 fontColor() const { return m_fontColor.value(); }   // labels and caption (widget font)
    void setFontColor(qint64 c);

    // Geometry for the present size: centre, tick circle radius and the
    // needle's angle (degrees clockwise from three o'clock).
    QPointF centre() const;
    double tickRadius() const;
    double needleAngle() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent*) override;

private:
    void restyle();
    void rebuild() const;
    double angleOf(double fraction) const; // clockwise from three o'clock

    double m_min = 0, m_max = 100, m_position = 0;
    int m_angle = 270, m_angleOffset = 0;
    QString m_caption;
    int m_captionX = 0, m_captionY = 0;
    StoredColor m_dotColor{0x000000};
    int m_dotWidth = 8;
    StoredColor m_color{0x808080};
    StoredColor m_zone1{0x00C000}, m_zone2{0x00FFFF}, m_zone3{0x0000FF};
    int m_percent1 = 60, m_percent2 = 80;
    int m_decimals = 0;
    int m_needleBase = 12;
    StoredColor m_needleColor{0x0000FF};
    int m_needleLength = -1, m_needleRadius = -1;
    int m_spacing = 36;
    int m_ticks = 60;
    StoredColor m_ticksColor{0x000000};
    int m_ticksEnlarge = 5, m_ticksMax = 12, m_ticksMin = 2;
    int m_labels = 12, m_labelsOffset = 24;
    bool m_transparent = false;
    StoredColor m_fontColor{0x000000};

    mutable bool m_dirty = true;
    mutable QSize m_builtSize;                    // the size the geometry was built for
    mutable QPointF m_centre;
    mutable double m_radius = 0;
    mutable QPen m_tickPen, m_zonePens[3];
    mutable QStringList m_labelTexts;
    mutable int m_labelStride = 1;        // draw every n-th label
};

} // namespace qr
