#pragma once
// The chart of a REST grid ("LineChart" + ID): one series per column row of
// the grid, each fed from the result column its Tag names; X is the row
// number and each point carries a label (a time as "hh:nn", or the label
// column's text). The points are kept here and drawn with Qt Charts after a
// fill, with a legend that names each series by its column's caption.
#include "links/rest/ChartPoint.h"
#include "links/rest/GridConfig.h"

#include <QChartView>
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

class ResultChart : public QChartView {
    Q_OBJECT
public:
    explicit ResultChart(QWidget* parent = nullptr);

    SeriesKind kind = SeriesKind::Area;
    // The left axis: fixed to this range, or automatic.
    std::optional<std::pair<double, double>> fixedRange;

    std::vector<ChartSeries> series;

    void clearPoints();
    // Draws the kept points again, for the chart's width; a change of width
    // draws them again by itself.
    void redraw();

    void setLook(qint64 background, qint64 panel, const QFont& labels, qint64 labelColour, bool framed,
                 bool showLeftAxis, bool showBottomAxis);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void draw();
    // Draws once the events waiting now are handled, once however often asked.
    void drawSoon();
    // The width in pixels of the plot at the chart's present width.
    double plotPixels() const;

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
