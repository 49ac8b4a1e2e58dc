/*
 * Thins a time-ordered line by handing each point's slice and y value to thinByColumns, which
 * appends the points it keeps to out.
 */
#include "history/viewers/LineThinning.h"

#include "widgets/ColumnThinning.h"

#include <algorithm>

namespace qr::viewers {

QList<QPointF> thinLine(QList<QPointF> points, int slices)
{
    const qsizetype n = points.size();
    if (slices < 1 || n <= qsizetype(slices) * 4) return points;
    const double x0 = points.first().x(), span = points.last().x() - x0;
    if (!(span > 0)) return points;
    QList<QPointF> out;
    out.reserve(qsizetype(slices) * 4);
    // The slice index scales x across the span and is clamped to the last slice: with 5000 slices,
    // the last point gives exactly 5000 and lands in slice 4999.
    thinByColumns(
        std::size_t(n), [&](std::size_t i) { return std::min(slices - 1, int((points[qsizetype(i)].x() - x0) / span * slices)); },
        [&](std::size_t i) { return points[qsizetype(i)].y(); }, [&](std::size_t i) { out.append(points[qsizetype(i)]); });
    return out;
}

} // namespace qr::viewers
