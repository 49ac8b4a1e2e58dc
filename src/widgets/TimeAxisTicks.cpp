#include "widgets/TimeAxisTicks.h"

#include <QDateTime>
#include <algorithm>

namespace qr {

namespace {

constexpr qint64 Second = 1000, Minute = 60 * Second, Hour = 60 * Minute, Day = 24 * Hour;

qint64 unitMs(TimeUnit unit)
{
    switch (unit) {
    case TimeUnit::Second: return Second;
    case TimeUnit::Minute: return Minute;
    case TimeUnit::Hour: return Hour;
    case TimeUnit::Day: break;
    }
    return Day;
}

// Local wall-clock milliseconds, so that steps start on the local hour and day.
qint64 localOffsetMs(qint64 ms) { return qint64(QDateTime::fromMSecsSinceEpoch(ms).offsetFromUtc()) * Second; }

qint64 floorTo(qint64 v, qint64 step) { return v >= 0 ? v / step * step : -((-v + step - 1) / step) * step; }

} // namespace

TimeUnit finestUnit(const QString& format)
{
    if (format.contains(QLatin1Char('s'))) return TimeUnit::Second;
    if (format.contains(QLatin1Char('m')) || format.contains(QLatin1Char('n'))) return TimeUnit::Minute;
    if (format.contains(QLatin1Char('h')) || format.contains(QLatin1Char('H'))) return TimeUnit::Hour;
    return TimeUnit::Day;
}

qint64 tickStep(qint64 spanMs, TimeUnit unit, int room)
{
    static const qint64 steps[] = {Second,     2 * Second, 5 * Second, 10 * Second, 15 * Second, 30 * Second,
                                   Minute,     2 * Minute, 5 * Minute, 10 * Minute, 15 * Minute, 30 * Minute,
                                   Hour,       2 * Hour,   3 * Hour,   6 * Hour,    12 * Hour,   Day,
                                   2 * Day,    7 * Day,    14 * Day};
    room = std::max(1, room);
    spanMs = std::max<qint64>(0, spanMs);
    const qint64 least = unitMs(unit);
    for (const qint64 s : steps)
        if (s >= least && spanMs <= s * room) return s;
    const qint64 weeks = (spanMs + 7 * Day * room - 1) / (7 * Day * room);
    return std::max<qint64>(1, weeks) * 7 * Day;
}

TimeTicks alignedTicks(qint64 fromMs, qint64 toMs, const QString& format, int room)
{
    if (toMs < fromMs) std::swap(fromMs, toMs);
    TimeTicks t;
    t.stepMs = tickStep(toMs - fromMs, finestUnit(format), room);
    const qint64 offset = localOffsetMs(fromMs);
    t.fromMs = floorTo(fromMs + offset, t.stepMs) - offset;
    t.toMs = floorTo(toMs + offset + t.stepMs - 1, t.stepMs) - offset;
    if (t.toMs <= t.fromMs) t.toMs = t.fromMs + t.stepMs;
    t.count = int((t.toMs - t.fromMs) / t.stepMs) + 1;
    return t;
}

std::vector<AxisTick> labelTicks(const std::vector<LabelledPoint>& points, TimeUnit unit, int room)
{
    std::vector<const LabelledPoint*> changes;
    for (size_t i = 0; i < points.size(); ++i)
        if (i == 0 || points[i].label != points[i - 1].label) changes.push_back(&points[i]);
    room = std::max(1, room);
    std::vector<AxisTick> ticks;
    if (int(changes.size()) <= room) {
        for (const LabelledPoint* p : changes) ticks.push_back({p->x, p->label});
        return ticks;
    }
    const bool timed = std::all_of(changes.begin(), changes.end(), [](const LabelledPoint* p) { return p->ms.has_value(); });
    if (timed) {
        const auto [lo, hi] = std::minmax_element(changes.begin(), changes.end(),
                                                  [](const LabelledPoint* a, const LabelledPoint* b) { return *a->ms < *b->ms; });
        const qint64 step = tickStep(*(*hi)->ms - *(*lo)->ms, unit, room);
        const qint64 unitStep = unitMs(unit);
        for (const LabelledPoint* p : changes) {
            const qint64 local = *p->ms + localOffsetMs(*p->ms);
            if (floorTo(local, unitStep) % step == 0) ticks.push_back({p->x, p->label});
        }
        if (!ticks.empty()) return ticks;
    }
    const size_t k = (changes.size() + size_t(room) - 1) / size_t(room);
    for (size_t i = 0; i < changes.size(); i += k) ticks.push_back({changes[i]->x, changes[i]->label});
    return ticks;
}

} // namespace qr
