#pragma once
// The gauge of a dashboard item whose GaugeType row reads "Analog Bar": a
// panel meter with a scale from 0 to Scale over Angle degrees, opening upward
// and symmetric about the vertical, the pivot below it, main ticks with their
// values, sub ticks between them and an arrow needle. Ticks, values and the
// caption are drawn in the font colour; the needle and the centre knob in the
// centre colour.
#include "widgets/WidgetProps.h"

#include <QPen>
#include <QStringList>
#include <QWidget>

namespace qr {

class AnalogGauge : public QWidget {
    Q_OBJECT
public:
    // What the face shows.
    enum FaceOption {
        ShowMainTicks = 0x001,
        ShowSubTicks = 0x002,
        ShowValues = 0x004,
        ShowCenter = 0x008,
        ShowFrame = 0x010,
        Show3D = 0x020,
        ShowCircles = 0x040,  // a small circle of CircleColor at each main tick
        ShowCaption = 0x080,
        ShowMargin = 0x100,   // a thin line around the face, Margin pixels inside the edge
    };
    Q_DECLARE_FLAGS(FaceOptions, FaceOption)
    Q_FLAG(FaceOptions)

    Q_PROPERTY(double scale READ scale WRITE setScale)
    Q_PROPERTY(double position READ position WRITE setPosition)
    Q_PROPERTY(int angle READ angle WRITE setAngle)
    Q_PROPERTY(int arrowWidth READ arrowWidth WRITE setArrowWidth)
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
    Q_PROPERTY(qint64 centerColor READ centerColor WRITE setCenterColor)
    Q_PROPERTY(int centerRadius READ centerRadius WRITE setCenterRadius)
    Q_PROPERTY(qint64 circleColor READ circleColor WRITE setCircleColor)
    Q_PROPERTY(int circlesRadius READ circlesRadius WRITE setCirclesRadius)
    Q_PROPERTY(qint64 faceColor READ faceColor WRITE setFaceColor)
    Q_PROPERTY(FaceOptions faceOptions READ faceOptions WRITE setFaceOptions)
    Q_PROPERTY(qint64 fontColor READ fontColor WRITE setFontColor)
    Q_PROPERTY(int mainTickLength READ mainTickLength WRITE setMainTickLength)
    Q_PROPERTY(int subTickLength READ subTickLength WRITE setSubTickLength)
    Q_PROPERTY(int mainTicks READ mainTicks WRITE setMainTicks)
    Q_PROPERTY(int subTicks READ subTicks WRITE setSubTicks)
    Q_PROPERTY(int margin READ margin WRITE setMargin)

    explicit AnalogGauge(QWidget* parent = nullptr);

    // The scale runs from 0 to Scale (a negative Scale runs the other way).
    double scale() const { return m_scale; }
    void setScale(double v);             // non-finite values are ignored
    double position() const { return m_position; }
    void setPosition(double v);          // clamped to the scale; NaN ignored
    int angle() const { return m_angle; }
    void setAngle(int degrees);          // sweep of the scale, 10 to 360
    int arrowWidth() const { return m_arrowWidth; }
    void setArrowWidth(int pixels);
    QString caption() const { return m_caption; }
    void setCaption(const QString& text);
    qint64 centerColor() const { return m_centerColor.value(); }   // needle and centre knob
    void setCenterColor(qint64 c);
    int centerRadius() const { return m_centerRadius; }
    void setCenterRadius(int pixels);
    qint64 circleColor() const { return m_circleColor.value(); }
    void setCircleColor(qint64 c);
    int circlesRadius() const { return m_circlesRadius; }
    void setCirclesRadius(int pixels);
    qint64 faceColor() const { return m_faceColor.value(); }
    void setFaceColor(qint64 c);
    FaceOptions faceOptions() const { return m_options; }
    void setFaceOptions(FaceOptions o);
    qint64 fontColor() const { return m_fontColor.value(); }   // values and caption (widget font)
    void setFontColor(qint64 c);
    int mainTickLength() const { return m_mainLen; }
    void setMainTickLength(int pixels);
    int subTickLength() const { return m_subLen; }
    void setSubTickLength(int pixels);
    int mainTicks() const { return m_mainTicks; }
    void setMainTicks(int n);            // numbered ticks, ends included, at least 2
    int subTicks() const { return m_subTicks; }
    void setSubTicks(int n);             // sub-intervals between two main ticks, at least 1
    int margin() const { return m_margin; }
    void setMargin(int pixels);

    // Geometry for the present size: the pivot, the scale radius and the
    // needle's angle (degrees, clockwise from three o'clock).
    QPointF pivot() const;
    double scaleRadius() const;
    double needleAngle() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent*) override;

private:
    void restyle();
    void rebuild() const;

    double m_scale = 100, m_position = 0;
    int m_angle = 128, m_arrowWidth = 1;
    QString m_caption;
    StoredColor m_centerColor{0x000000};
    int m_centerRadius = 8;
    StoredColor m_circleColor{0x000000};
    int m_circlesRadius = 1;
    StoredColor m_faceColor{0xF0F0F0};
    FaceOptions m_options = FaceOptions(ShowMainTicks | ShowSubTicks | ShowValues | ShowCenter | ShowFrame | Show3D);
    StoredColor m_fontColor{0x000000};
    int m_mainLen = 15, m_subLen = 8, m_mainTicks = 6, m_subTicks = 5, m_margin = 0;

    mutable bool m_dirty = true;
    mutable QSize m_builtSize;                    // the size the geometry was built for
    mutable QPointF m_pivot;
    mutable double m_radius = 0;
    mutable QPen m_tickPen, m_subPen, m_needlePen;
    mutable QStringList m_labels;
    mutable int m_labelStride = 1;        // draw every n-th value
};

Q_DECLARE_OPERATORS_FOR_FLAGS(AnalogGauge::FaceOptions)

} // namespace qr
