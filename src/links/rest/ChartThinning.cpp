#include "links/rest/ChartThinning.h"

#include "widgets/ColumnThinning.h"

#include <QDateTime>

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
    thinByColumns(
        points.size(), [&](size_t i) { return columnOf(points[i].x, from, to, columns); }, [&](size_t i) { return points[i].y; },
        [&](size_t i) { out.append(QPointF(points[i].x, points[i].y)); });
    return out;
}

std::vector<const ChartPoint*> labelledRows(const std::vector<const std::vector<ChartPoint>*>& series, size_t& rows)
{
    // The rows are whole numbers from 1, each at most once in a series and in order.
    rows = 0;
    for (const std::vector<ChartPoint>* s : series)
        if (!s->empty() && s->back().x >= 1) rows = std::max(rows, size_t(s->back().x));
    std::vector<const ChartPoint*> out;
    // a series with a value in every row names them all
    for (const std::vector<ChartPoint>* s : series)
        if (rows > 0 && s->size() == rows) {
            out.reserve(rows);
            for (const ChartPoint& p : *s) out.push_back(&p);
            return out;
        }
    std::vector<const ChartPoint*> at(rows + 1, nullptr);
    for (const std::vector<ChartPoint>* s : series)
        for (const ChartPoint& p : *s)
            if (p.x >= 1 && p.x <= double(rows) && !at[size_t(p.x)]) at[size_t(p.x)] = &p;
    for (const ChartPoint* p : at)
        if (p) out.push_back(p);
    return out;
}

BarLayout barLayout(size_t rows, double pixels, int sets)
{
    BarLayout b;
    sets = std::max(1, sets);
    pixels = std::max(1.0, pixels);
    if (rows == 0) return b;
    const double wanted = double(rows) * sets * MinBarPixels;
    if (wanted <= pixels) {
        b.bars = int(rows);
        b.width = std::clamp(wanted / pixels, 0.5, 1.0);
        return b;
    }
    // more rows than bars fit: each bar the room of MinBarPixels per series
    b.bars = std::max(1, int(pixels / (sets * MinBarPixels)));
    b.width = 1.0;
    return b;
}

int barOfRow(double x, size_t rows, int bars)
{
    if (rows == 0 || bars <= 0) return 0;
    const double at = std::floor((x - 1) * bars / double(rows));
    return std::clamp(int(at), 0, bars - 1);
}

QList<qreal> drawnBars(const std::vector<ChartPoint>& points, size_t rows, int bars)
{
    QList<qreal> out(std::max(0, bars), 0.0);
    for (const ChartPoint& p : points) {
        if (p.x < 1 || p.x > double(rows)) continue;
        qreal& shown = out[barOfRow(p.x, rows, bars)];
        if (std::abs(p.y) > std::abs(shown)) shown = p.y;
    }
    return out;
}

namespace {

// How round a moment is that falls between two local times (milliseconds
// of local wall-clock time): the larger the step of the axis's ticks that
// starts there, the larger the figure (a day the largest); 0 when no whole
// minute falls between them.
int roundness(qint64 before, qint64 at)
{
    constexpr qint64 Minute = 60 * 1000, Hour = 60 * Minute;
    static const qint64 steps[] = {Minute,   2 * Minute, 5 * Minute, 10 * Minute, 15 * Minute, 30 * Minute,
                                   Hour,     2 * Hour,   3 * Hour,   6 * Hour,    12 * Hour,   24 * Hour};
    const auto floorTo = [](qint64 v, qint64 step) { return v >= 0 ? v / step : -((-v + step - 1) / step); };
    int round = 0;
    for (int k = 0; k < int(std::size(steps)); ++k)
        if (floorTo(before, steps[k]) != floorTo(at, steps[k])) round = k + 1;
    return round;
}

} // namespace

std::vector<LabelledPoint> axisPoints(const std::vector<const ChartPoint*>& points, double from, double to, int columns)
{
    std::vector<LabelledPoint> out;
    columns = std::max(1, columns);
    const auto keep = [&out](const ChartPoint* p) { out.push_back({p->x, p->label, p->ms}); };
    if (points.size() <= size_t(columns) * 2) {
        out.reserve(points.size());
        for (const ChartPoint* p : points) keep(p);
        return out;
    }
    out.reserve(size_t(columns) * 2 + 1);
    int column = -1;
    qint64 offset = 0; // of local time, taken once per column
    // The second point a column keeps: for times, the one where the roundest
    // step begins (a day before an hour before a minute), so that the tick
    // of a step stands at its first row and reads its start; for texts, the
    // first whose text differs from the point before it.
    const ChartPoint* second = nullptr;
    int secondRound = 0;
    const auto endColumn = [&] {
        if (second) keep(second);
        second = nullptr;
        secondRound = 0;
    };
    for (size_t i = 0; i < points.size(); ++i) {
        const ChartPoint* p = points[i];
        const int c = columnOf(p->x, from, to, columns);
        if (c != column) {
            endColumn();
            column = c;
            keep(p);
            if (p->ms) offset = qint64(atMs(double(*p->ms)).offsetFromUtc()) * 1000;
            continue;
        }
        const ChartPoint* before = points[i - 1];
        if (p->ms && before->ms) {
            if (const int round = roundness(*before->ms + offset, *p->ms + offset); round > secondRound) {
                second = p;
                secondRound = round;
            }
        } else if (!second && p->label != before->label) {
            second = p;
            secondRound = 1;
        }
        if (i + 1 == points.size() && second != p) {
            endColumn();
            keep(p);
        }
    }
    endColumn();
    return out;
}

} // namespace qr::rest
