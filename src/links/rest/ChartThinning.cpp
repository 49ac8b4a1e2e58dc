#include "links/rest/ChartThinning.h"

#include <algorithm>
#include <cmath>

namespace qr::rest {

namespace {

// The pixel column of x over [from, to).
int columnOf(double x, double from, double to, int columns)
{
    const double at = (x - from) / std::max(to - from, 1e-9) * columns;
    return std::clamp(int(std::floor(at)), 0, columns - 1);
}

} // namespace

QList<QPointF> drawnLine(const std::vector<ChartPoint>& points, double from, double to, int columns)
{
    QList<QPointF> out;
    columns = std::max(1, columns);
    if (points.size() <= size_t(columns) * 4) {
        out.reserve(qsizetype(points.size()));
        for (const ChartPoint& p : points) out.append(QPointF(p.x, p.y));
        return out;
    }
    out.reserve(qsizetype(columns) * 4);
    size_t i = 0;
    while (i < points.size()) {
        const int column = columnOf(points[i].x, from, to, columns);
        size_t first = i, lo = i, hi = i, last = i;
        for (++i; i < points.size() && columnOf(points[i].x, from, to, columns) == column; ++i) {
            if (points[i].y < points[lo].y) lo = i;
            if (points[i].y > points[hi].y) hi = i;
            last = i;
        }
        size_t kept[] = {first, std::min(lo, hi), std::max(lo, hi), last};
        for (size_t k = 0; k < 4; ++k)
            if (k == 0 || kept[k] != kept[k - 1]) out.append(QPointF(points[kept[k]].x, points[kept[k]].y));
    }
    return out;
}

int barCount(size_t rows, int columns, int sets)
{
    return int(std::min(rows, size_t(std::max(1, columns / (2 * MinBarPixels * std::max(1, sets))))));
}

QList<qreal> drawnBars(const std::vector<ChartPoint>& points, size_t rows, int bars)
{
    QList<qreal> out;
    if (bars <= 0) return out;
    if (rows <= size_t(bars)) {
        out.reserve(qsizetype(points.size()));
        for (const ChartPoint& p : points) out.append(p.y);
        return out;
    }
    out.reserve(bars);
    for (int b = 0; b < bars; ++b) {
        const size_t from = size_t(b) * rows / size_t(bars);
        const size_t to = std::min(points.size(), size_t(b + 1) * rows / size_t(bars));
        if (from >= to) break;
        double shown = points[from].y;
        for (size_t i = from + 1; i < to; ++i)
            if (std::abs(points[i].y) > std::abs(shown)) shown = points[i].y;
        out.append(shown);
    }
    return out;
}

std::vector<LabelledPoint> axisPoints(const std::vector<ChartPoint>& points, double from, double to, int columns)
{
    std::vector<LabelledPoint> out;
    columns = std::max(1, columns);
    const auto keep = [&out](const ChartPoint& p) { out.push_back({p.x, p.label, p.ms}); };
    if (points.size() <= size_t(columns) * 2) {
        out.reserve(points.size());
        for (const ChartPoint& p : points) keep(p);
        return out;
    }
    out.reserve(size_t(columns) * 2 + 1);
    int column = -1;
    bool changeKept = false;
    for (size_t i = 0; i < points.size(); ++i) {
        const int c = columnOf(points[i].x, from, to, columns);
        if (c != column) {
            column = c;
            changeKept = false;
            keep(points[i]);
        } else if (!changeKept && points[i].label != points[i - 1].label) {
            changeKept = true;
            keep(points[i]);
        } else if (i + 1 == points.size()) {
            keep(points[i]);
        }
    }
    return out;
}

} // namespace qr::rest
