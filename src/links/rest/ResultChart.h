#pragma once
// The chart of a REST grid ("LineChart" + ID): one series per column row of
// the grid, each fed from the result column its Tag names; X is the row
// number and each point carries a label (a time as "hh:nn", or the label
// column's text). The points are kept here and drawn with Qt Charts after a
// fill, with a legend that names each series by its column's caption.
#include "links/rest/ChartPoint.h"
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

struct ChartSeries {
    int tag = 0; // the result column it plots (TagColumns.Columns)
    QString name; // the column's caption, shown in the legend
    qint64 colour = 0;
    bool active = true;
    std::vector<ChartPoint> points;
};

// What a chart draws of its series, made from the points (off the main
// thread for an answer): its cost on screen is bounded by the chart's
// width, not by the number of points.
struct ChartDrawing {
    std::pair<double, double> leftRange{0, 1};
    bool niceNumbers = true; // an automatic range, ended on round numbers
    struct Tick {
        QString label;
        double position = 0;
    };
    std::vector<Tick> bottomTicks;
    std::pair<double, double> bottomRange{0, 1};
    bool bars = false;
    double barWidth = 0.8; // of a bar's room
    double plotWidth = 0;  // the plot width in pixels it was made for
    struct Drawn {
        QString name;
        qint64 colour = 0;
        QList<QPointF> line; // a line or area
        QList<qreal> bars;   // a bar set
    };
    std::vector<Drawn> series; // the active series, in order
};
// The drawing of `series` as `kind` for a plot `plotWidth` pixels wide in a
// chart `chartWidth` wide, its bottom axis written in `labelFont`.
ChartDrawing drawChart(const std::vector<ChartSeries>& series, SeriesKind kind,
                       const std::optional<std::pair<double, double>>& fixedRange, double plotWidth, int chartWidth,
                       const QFont& labelFont);

class ResultChart : public QChartView {
    Q_OBJECT
public:
    explicit ResultChart(QWidget* parent = nullptr);

    SeriesKind kind = SeriesKind::Area;
    // The left axis: fixed to this range, or automatic.
    std::optional<std::pair<double, double>> fixedRange;

    std::vector<ChartSeries> series;

    // Draws the kept points again, for the chart's width; a change of width
    // draws them again by itself.
    void redraw();
    // Shows a drawing made from the kept points.
    void showDrawing(const ChartDrawing& drawing);
    const QFont& labelFont() const { return m_labelFont; }
    // The width in pixels of the plot at the chart's present width.
    double plotPixels() const;

    void setLook(qint64 background, qint64 panel, const QFont& labels, qint64 labelColour, bool framed,
                 bool showLeftAxis, bool showBottomAxis);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void draw();
    // Draws once the events waiting now are handled, once however often asked.
    void drawSoon();
    bool m_drawPending = false;
    // The plot width the last drawing was made for, and how many times more
    // a plot that turns out narrower or wider after the layout is drawn again.
    double m_plotDrawn = 0;
    int m_redrawsForLayout = 0;
    bool m_showLeft = true, m_showBottom = true;
    QFont m_labelFont;
    QColor m_labelColour;
};

// Look, axis range, series kind and one series per column row (in the
// given order) from the grid's chart settings; former series are dropped.
void setUpChart(ResultChart& chart, const GridRow& grid, const std::vector<ColumnRow>& columns);

} // namespace qr::rest
