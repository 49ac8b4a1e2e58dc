#include "history/viewers/LineThinning.h"

#include <algorithm>
#include <array>

namespace qr::viewers {

QList<QPointF> thinLine(QList<QPointF> points, int slices)
{
    const qsizetype n = points.size();
    if (slices < 1 || n <= qsizetype(slices) * 4) return points;
    const double x0 = points.first().x(), span = points.last().x() - x0;
    if (!(span > 0)) return points;
    QList<QPointF> out;
    out.reserve(qsizetype(slices) * 4);
    qsizetype first = 0, lo = 0, hi = 0;
    int slice = 0;
    const auto flush = [&](qsizetype last) {
        // the slice's four points in their own time order, each once
        std::array<qsizetype, 4> keep{first, lo, hi, last};
        std::sort(keep.begin(), keep.end());
        for (std::size_t k = 0; k < keep.size(); ++k)
            if (k == 0 || keep[k] != keep[k - 1]) out.append(points[keep[k]]);
    };
    for (qsizetype i = 0; i < n; ++i) {
        const int s = std::min(slices - 1, int((points[i].x() - x0) / span * slices));
        if (i > 0 && s != slice) {
            flush(i - 1);
            first = lo = hi = i;
        }
        slice = s;
        if (points[i].y() < points[lo].y()) lo = i;
        if (points[i].y() > points[hi].y()) hi = i;
    }
    flush(n - 1);
    return out;
}

} // namespace qr::viewers
