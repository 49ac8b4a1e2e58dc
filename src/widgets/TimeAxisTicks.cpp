#include "widgets/TimeAxisTicks.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QSet>
#include <algorithm>
#include <iterator>

namespace qr {

namespace {

constexpr qint64 Second = 1000, Minute = 60 * Second, Hour = 60 * Minute, Day = 24 * Hour;

// What a time axis over several days shows: the date with the minute, or
// the date alone when its ticks are whole days apart.
const QString DateAndMinute = QStringLiteral("dd-MM-yyyy hh:mm");
const QString DateOnly = QStringLiteral("dd-MM-yyyy");

// Room left between two labels, in pixels.
constexpr int LabelGap = 24;

// What a point axis's first text may reach into the value axis's labels on
// its left, in pixels.
constexpr int ValueLabels = 16;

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
qint64 localOffsetMs(qint64 ms) { return qint64(atMs(ms).offsetFromUtc()) * Second; }

qint64 floorTo(qint64 v, qint64 step) { return v >= 0 ? v / step * step : -((-v + step - 1) / step) * step; }

// The step of local time a moment falls in.
qint64 stepOf(qint64 ms, qint64 step) { return floorTo(ms + localOffsetMs(ms), step); }

// A format that names the day, month or year tells ticks of different days
// apart; one that shows only the time of day repeats itself every day.
bool showsDate(const QString& format)
{
    return format.contains(QLatin1Char('d')) || format.contains(QLatin1Char('M')) || format.contains(QLatin1Char('y'));
}

// The number of steps of local time that [fromMs, toMs] touches.
qint64 stepsTouched(qint64 fromMs, qint64 toMs, qint64 step)
{
    return (stepOf(toMs, step) - stepOf(fromMs, step)) / step + 1;
}

// The finest round step over [fromMs, toMs] whose ticks are no more than
// `room`: one per step the period touches, and `widened` more where the
// axis reaches out to the end of the last step.
qint64 fittingStep(qint64 fromMs, qint64 toMs, TimeUnit unit, int room, int widened)
{
    for (int steps = room - widened; steps >= 1; --steps) {
        const qint64 step = tickStep(toMs - fromMs, unit, steps);
        if (stepsTouched(fromMs, toMs, step) + widened <= room) return step;
    }
    return tickStep(toMs - fromMs, unit, 1);
}

TimeTicks placed(qint64 fromMs, qint64 toMs, const QString& format, int room)
{
    TimeTicks t;
    t.format = format;
    t.stepMs = fittingStep(fromMs, toMs, finestUnit(format), room, 1);
    const qint64 offset = localOffsetMs(fromMs);
    t.fromMs = floorTo(fromMs + offset, t.stepMs) - offset;
    t.toMs = floorTo(toMs + offset + t.stepMs - 1, t.stepMs) - offset;
    if (t.toMs <= t.fromMs) t.toMs = t.fromMs + t.stepMs;
    t.count = int((t.toMs - t.fromMs) / t.stepMs) + 1;
    return t;
}

// Ticks whose text was shown already by a tick to their left are dropped
// (rows that go back in time, or texts that come round again).
std::vector<AxisTick> eachTextOnce(std::vector<AxisTick> ticks)
{
    QSet<QString> shown;
    std::vector<AxisTick> out;
    for (AxisTick& t : ticks)
        if (!shown.contains(t.label)) {
            shown.insert(t.label);
            out.push_back(std::move(t));
        }
    return out;
}

// The first of the points in each step of local time, named by `name`.
template <class Point, class Name>
std::vector<AxisTick> firstOfEachStep(const std::vector<Point>& points, qint64 step, Name name)
{
    std::vector<AxisTick> ticks;
    std::optional<qint64> last;
    for (const Point& p : points) {
        const qint64 s = stepOf(*p->ms, step);
        if (last != s) ticks.push_back({p->x, name(*p)});
        last = s;
    }
    return eachTextOnce(std::move(ticks));
}

} // namespace

QDateTime atMs(double ms) { return QDateTime::fromMSecsSinceEpoch(qint64(ms)); }

TimeUnit finestUnit(const QString& format)
{
    if (format.contains(QLatin1Char('s'))) return TimeUnit::Second;
    if (format.contains(QLatin1Char('m')) || format.contains(QLatin1Char('n'))) return TimeUnit::Minute;
    if (format.contains(QLatin1Char('h')) || format.contains(QLatin1Char('H'))) return TimeUnit::Hour;
    return TimeUnit::Day;
}

int labelRoom(int width, const QFontMetrics& metrics, const QString& sample)
{
    return std::max(2, width / (metrics.horizontalAdvance(sample) + LabelGap));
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

TimeTicks alignedTicks(qint64 fromMs, qint64 toMs, const QString& format, int width, const QFontMetrics& metrics)
{
    if (toMs < fromMs) std::swap(fromMs, toMs);
    const TimeTicks t = placed(fromMs, toMs, format, labelRoom(width, metrics, atMs(fromMs).toString(format)));
    // Ticks less than a day apart from first to last never show the same time of day.
    if (showsDate(format) || t.toMs - t.fromMs < Day) return t;
    const TimeTicks dated = placed(fromMs, toMs, DateAndMinute, labelRoom(width, metrics, atMs(fromMs).toString(DateAndMinute)));
    // ticks whole days apart show the date alone, which leaves room for more
    if (dated.stepMs < Day) return dated;
    return placed(fromMs, toMs, DateOnly, labelRoom(width, metrics, atMs(fromMs).toString(DateOnly)));
}

namespace {

// How many labels as wide as `sample` the bottom axis of a chart `width`
// pixels wide shows whole: the value axis and the margins take about 48
// pixels, and the axis gives each label the rest over one more than their
// number, less a little padding.
int pointLabelRoom(int width, const QFontMetrics& metrics, const QString& sample)
{
    return std::max(2, (width - 48) / (metrics.horizontalAdvance(sample) + 8) - 1);
}

// Timed points over a day or more, named by their date.
bool dated(const std::vector<LabelledPoint>& points)
{
    if (points.empty() || !std::all_of(points.begin(), points.end(), [](const LabelledPoint& p) { return p.ms.has_value(); }))
        return false;
    const auto [first, last] =
        std::minmax_element(points.begin(), points.end(), [](const LabelledPoint& a, const LabelledPoint& b) { return *a.ms < *b.ms; });
    return *last->ms - *first->ms >= Day;
}

// The ticks of labelTicks before they are spaced out, and how many of their
// labels fit side by side.
std::vector<AxisTick> chosenTicks(const std::vector<LabelledPoint>& points, TimeUnit unit, int width, const QFontMetrics& metrics,
                                  int& room, QString& datedFormat)
{
    const bool timed = std::all_of(points.begin(), points.end(), [](const LabelledPoint& p) { return p.ms.has_value(); });
    qint64 lo = 0, hi = 0;
    if (timed) {
        const auto [first, last] = std::minmax_element(points.begin(), points.end(),
                                                       [](const LabelledPoint& a, const LabelledPoint& b) { return *a.ms < *b.ms; });
        lo = *first->ms;
        hi = *last->ms;
    }
    if (dated(points)) {
        // the time of day alone would repeat: the ticks name the date
        std::vector<const LabelledPoint*> all;
        all.reserve(points.size());
        for (const LabelledPoint& p : points) all.push_back(&p);
        room = pointLabelRoom(width, metrics, atMs(lo).toString(DateAndMinute));
        qint64 step = fittingStep(lo, hi, TimeUnit::Minute, room, 0);
        // ticks whole days apart show the date alone, which leaves room for more
        if (step >= Day) {
            room = pointLabelRoom(width, metrics, atMs(lo).toString(DateOnly));
            step = fittingStep(lo, hi, TimeUnit::Day, room, 0);
        }
        datedFormat = step >= Day ? DateOnly : DateAndMinute;
        return firstOfEachStep(all, step, [&datedFormat](const LabelledPoint& p) { return atMs(*p.ms).toString(datedFormat); });
    }

    std::vector<const LabelledPoint*> changes;
    const LabelledPoint* longest = &points.front();
    for (size_t i = 0; i < points.size(); ++i)
        if (i == 0 || points[i].label != points[i - 1].label) {
            changes.push_back(&points[i]);
            if (points[i].label.size() > longest->label.size()) longest = &points[i];
        }
    room = pointLabelRoom(width, metrics, longest->label);
    std::vector<AxisTick> ticks;
    if (int(changes.size()) <= room) {
        for (const LabelledPoint* p : changes) ticks.push_back({p->x, p->label});
        return timed ? eachTextOnce(std::move(ticks)) : ticks;
    }
    if (timed) {
        // the finest round step whose ticks fit
        const qint64 unitStep = unitMs(unit);
        for (int steps = room; steps >= 1; --steps) {
            const qint64 step = tickStep(hi - lo, unit, steps);
            ticks.clear();
            for (const LabelledPoint* p : changes)
                if (stepOf(*p->ms, unitStep) % step == 0) ticks.push_back({p->x, p->label});
            // no point starts a round step: the first point of each names it
            ticks = ticks.empty() ? firstOfEachStep(changes, step, [](const LabelledPoint& p) { return p.label; })
                                  : eachTextOnce(std::move(ticks));
            if (int(ticks.size()) <= room) break;
        }
        return ticks;
    }
    // texts: every so many changes, never twice the same text side by side
    const size_t k = (changes.size() + size_t(room) - 1) / size_t(room);
    size_t next = 0;
    for (size_t i = 0; i < changes.size(); ++i) {
        if (i < next || (!ticks.empty() && ticks.back().label == changes[i]->label)) continue;
        ticks.push_back({changes[i]->x, changes[i]->label});
        next = i + k;
    }
    return ticks;
}

} // namespace

std::vector<AxisTick> labelTicks(const std::vector<LabelledPoint>& points, TimeUnit unit, int width, const QFontMetrics& metrics)
{
    if (points.empty()) return {};
    // Points whose text is no time among timed ones get no tick; the others
    // keep their times.
    const auto hasTime = [](const LabelledPoint& p) { return p.ms.has_value(); };
    if (std::any_of(points.begin(), points.end(), hasTime) && !std::all_of(points.begin(), points.end(), hasTime)) {
        std::vector<LabelledPoint> timed;
        std::copy_if(points.begin(), points.end(), std::back_inserter(timed), hasTime);
        return labelTicks(timed, unit, width, metrics);
    }
    int room = 2;
    QString datedFormat; // the format of ticks that name their day
    const std::vector<AxisTick> ticks = chosenTicks(points, unit, width, metrics, room, datedFormat);
    // The points stand evenly by their numbers, whatever their times: a
    // tick nearer to the one before it than a label's room is left out, and
    // so is one whose text would reach further left than the value axis's
    // labels, which the axis would leave out.
    const auto [first, last] = std::minmax_element(points.begin(), points.end(),
                                                   [](const LabelledPoint& a, const LabelledPoint& b) { return a.x < b.x; });
    const double span = last->x - first->x + 1;
    const double pixels = double(std::max(1, width - 48)) / (span + 1);
    const auto inside = [&](const AxisTick& t) {
        const double half = metrics.horizontalAdvance(t.label) / 2.0;
        return (t.x - first->x + 0.5) * pixels + ValueLabels >= half;
    };
    // A tick too near the start moves right over the points that read as
    // its own, so rows that all read the same still name it; a tick that
    // names its day moves right over the points of that day, named by the
    // point it comes to, so the axis names its first day.
    const auto fitted = [&](const AxisTick& t) -> std::optional<AxisTick> {
        auto at = std::lower_bound(points.begin(), points.end(), t.x, [](const LabelledPoint& p, double x) { return p.x < x; });
        const auto sameDay = [&](const LabelledPoint& p) { return p.ms && at->ms && atMs(*p.ms).date() == atMs(*at->ms).date(); };
        for (auto p = at; !inside(t) && p != points.end(); ++p) {
            const bool dayTick = !datedFormat.isEmpty() && sameDay(*p);
            if (!dayTick && p->label != at->label) break;
            if (AxisTick moved{p->x, dayTick ? atMs(*p->ms).toString(datedFormat) : t.label}; inside(moved)) return moved;
        }
        return inside(t) ? std::optional<AxisTick>(t) : std::nullopt;
    };
    const double apart = span / (room + 1);
    std::vector<AxisTick> spaced;
    for (const AxisTick& tick : ticks)
        if (const auto t = fitted(tick); t && (spaced.empty() || t->x - spaced.back().x >= apart)) spaced.push_back(*t);
    if (spaced.size() >= 2 || !dated(points)) return spaced;
    // too few round steps fit: points evenly apart, each in the middle of
    // its share of the axis, by their date and time
    const double each = span / pointLabelRoom(width, metrics, atMs(*first->ms).toString(DateAndMinute));
    std::vector<const LabelledPoint*> picked;
    for (const LabelledPoint& p : points)
        if (picked.empty() ? p.x - first->x >= each / 2 : p.x - picked.back()->x >= each) picked.push_back(&p);
    // points of different days are named by the day, which takes less room
    QSet<QString> days;
    for (const LabelledPoint* p : picked) days.insert(atMs(*p->ms).toString(DateOnly));
    const QString& format = days.size() == qsizetype(picked.size()) ? DateOnly : DateAndMinute;
    spaced.clear();
    for (const LabelledPoint* p : picked)
        if (AxisTick t{p->x, atMs(*p->ms).toString(format)}; inside(t)) spaced.push_back(std::move(t));
    return eachTextOnce(std::move(spaced));
}

} // namespace qr
