#pragma once
// The chart of a REST grid ("LineChart" + ID): one series per column row of
// the grid, each fed from the result column its Tag names; X is the row
// number and each point carries a label (a time as "hh:nn", or the label
// column's text). The points are kept here and drawn with Qt Charts after a
// fill, with a legend that names each series by its column's caption.
#include "links/rest/GridConfig.h"

#include <QChartView>
#include <QList>
#include <QPointF>
#include <QString>
#include <optional>
#include <vector>

namespace qr::rest {

enum class SeriesKind { Line, Bar, Area };
// "Line" gives a line series, "Bar" a bar series, any other text an area series.
SeriesKind seriesKindOf(const QString& chartType);

// How a point's label shows a time.
inline const QString PointTimeFormat = QStringLiteral("hh:nn");

struct ChartPoint {
    double x = 0, y = 0;
    QString label;
    std::optional<qint64> ms; // the time the label shows, when it shows one
};

struct ChartSeries {
    int tag = 0; // the result column it plots (TagColumns.Columns)
    QString name; // the column's caption, shown in the legend
    qint64 colour = 0;
    bool active = true;
    std::vector<ChartPoint> points;
};

// What a chart draws of its series, made from the points off the main
// thread: its cost on screen is bounded by the chart's width, not by the
// number of points.
struct ChartDrawing {
    std::optional<std::pair<double, double>> leftRange; // nothing: no point and no fixed range
    struct Tick {
        QString label;
        double position = 0;
    };
    std::vector<Tick> bottomTicks;
    std::pair<double, double> bottomRange{0, 1};
    bool bars = false;
    struct Drawn {
        QString name;
        qint64 colour = 0;
        QList<QPointF> line; // a line or area
        QList<qreal> bars;   // a bar set
    };
    std::vector<Drawn> series; // the active series, in order
};
// The drawing of `series` as `kind`, `width` pixels wide, its bottom axis
// written in `labelFont`.
ChartDrawing drawChart(const std::vector<ChartSeries>& series, SeriesKind kind,
                       const std::optional<std::pair<double, double>>& fixedRange, int width, const QFont& labelFont);

class ResultChart : public QChartView {
    Q_OBJECT
public:
    explicit ResultChart(QWidget* parent = nullptr);

    SeriesKind kind = SeriesKind::Area;
    // The left axis: fixed to this range, or automatic.
    std::optional<std::pair<double, double>> fixedRange;

    std::vector<ChartSeries> series;

    void clearPoints();
    // Draws the kept points again.
    void redraw();
    // Shows a drawing made from the kept points.
    void showDrawing(const ChartDrawing& drawing);
    const QFont& labelFont() const { return m_labelFont; }

    void setLook(qint64 background, qint64 panel, const QFont& labels, qint64 labelColour, bool framed,
                 bool showLeftAxis, bool showBottomAxis);

private:
    bool m_showLeft = true, m_showBottom = true;
    QFont m_labelFont;
    QColor m_labelColour;
};

// Look, axis range, series kind and one series per column row (in the
// given order) from the grid's chart settings; former series are dropped.
void setUpChart(ResultChart& chart, const GridRow& grid, const std::vector<ColumnRow>& columns);

} // namespace qr::rest
