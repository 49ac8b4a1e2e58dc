#pragma once
// What a REST chart draws of its points: never more than its width in
// pixels can show. A line or area keeps, in each pixel column, its first,
// lowest, highest and last point, so every peak and the line's course stay
// as they would be drawn from all points; a bar chart gives each bar
// MinBarPixels at least (bars take half their row's room, shared by the series),
// a bar standing for the rows it covers by the value furthest from zero. The bottom axis reads its texts from at most two
// points per pixel column. Below those bounds every point is drawn.
#include "links/rest/ResultChart.h"
#include "widgets/TimeAxisTicks.h"

#include <QList>
#include <QPointF>
#include <vector>

namespace qr::rest {

// The points of a line or area over [from, to) drawn `columns` pixel columns wide.
QList<QPointF> drawnLine(const std::vector<ChartPoint>& points, double from, double to, int columns);

// How many bars per series a bar chart of `rows` rows and `sets` series
// draws `columns` pixels wide: each bar MinBarPixels wide at least, so
// its colour shows rather than a pale antialiased hairline.
inline constexpr int MinBarPixels = 2;
int barCount(size_t rows, int columns, int sets);
// The bar values of a series: bar b stands for the rows [b * rows / bars,
// (b + 1) * rows / bars) of its points.
QList<qreal> drawnBars(const std::vector<ChartPoint>& points, size_t rows, int bars);

// The points the bottom axis reads its texts from: every point when they
// fit, else in each pixel column the first, the first whose text differs
// from the point before it, and the last point of all.
std::vector<LabelledPoint> axisPoints(const std::vector<ChartPoint>& points, double from, double to, int columns);

} // namespace qr::rest
