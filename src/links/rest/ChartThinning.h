#pragma once
// What a REST chart draws of its points: never more than its plot's width
// in pixels can show, and each value over its own row (a row without a
// value leaves a hole, never shifts the rows after it). A line or area
// keeps, in each pixel column, its first, lowest, highest and last point,
// so every peak and the line's course stay as they would be drawn from all
// points. A bar chart draws a bar per row while each bar gets MinBarPixels
// at least (bars widen up to their row's whole room, shared by the series);
// beyond that a bar stands for the rows it covers by the value furthest
// from zero. The bottom axis reads its texts from at most two points per
// pixel column. Below those bounds every point is drawn.
#include "links/rest/ChartPoint.h"
#include "widgets/TimeAxisTicks.h"

#include <QList>
#include <QPointF>
#include <vector>

namespace qr::rest {

// The points of a line or area over [from, to) drawn `columns` pixel columns wide.
QList<QPointF> drawnLine(const std::vector<ChartPoint>& points, double from, double to, int columns);

// One point per row that any of the series has a value at, in row order:
// what names the rows on the bottom axis. `rows` is the last such row.
std::vector<const ChartPoint*> labelledRows(const std::vector<const std::vector<ChartPoint>*>& series, size_t& rows);

// How a bar chart of rows 1 to `rows` and `sets` series draws in a plot
// `pixels` wide: the bars per series, and the share of its room a group of
// bars takes (the bar series' width), so that each bar is MinBarPixels wide
// at least and its colour shows rather than a pale antialiased hairline.
inline constexpr int MinBarPixels = 2;
struct BarLayout {
    int bars = 0;
    double width = 0.5;
};
BarLayout barLayout(size_t rows, double pixels, int sets);
// The bar (from 0) that row x stands in.
int barOfRow(double x, size_t rows, int bars);
// The bar values of a series: each bar the value furthest from zero of the
// rows it stands for, 0 where none of them has a value.
QList<qreal> drawnBars(const std::vector<ChartPoint>& points, size_t rows, int bars);

// The points the bottom axis reads its texts from: every point when they
// fit, else in each pixel column the first and one more (of timed points
// the one where the roundest step of time begins, a day before an hour
// before a minute; of texts the first that differs from the point before
// it), and the last point of all.
std::vector<LabelledPoint> axisPoints(const std::vector<const ChartPoint*>& points, double from, double to, int columns);

} // namespace qr::rest
