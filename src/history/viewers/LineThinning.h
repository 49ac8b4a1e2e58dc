#pragma once
// A line of more points than a chart has pixels draws each pixel column
// many times over: the chart's hand-over and every paint cost the main
// thread per point (a million rows held it for seconds). Thinned to the
// first, lowest, highest and last point of each of a fixed number of
// equal time slices, it draws the same picture at any width a screen has,
// with its ends and its extremes kept exactly.
#include <QList>
#include <QPointF>

namespace qr::viewers {

// Slices of a thinned line: more than the pixel columns of the widest screen.
inline constexpr int LineSlices = 5000;

// `points` in time order (x ascending); returned unchanged when they are no
// more than four a slice, else thinned in place of them, still in time order.
QList<QPointF> thinLine(QList<QPointF> points, int slices = LineSlices);

} // namespace qr::viewers
