#pragma once
// Where a time axis puts its ticks: on the moments its shown text changes
// (the start of a whole second, minute, hour or day, whichever is the
// finest field the format shows), every so many of those so that the labels
// fit, so that no two ticks read the same. The time axes of the history
// viewers' charts and the charts of the REST grids place their ticks here.
#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

namespace qr {

enum class TimeUnit { Second, Minute, Hour, Day };

// The finest field a time format shows: s seconds, m or n minutes, h or H
// hours, anything else days (M is the month, as in Qt's formats).
TimeUnit finestUnit(const QString& format);

// The distance in milliseconds between two ticks: the smallest round number
// of units (1, 2, 5, 10, 15, 30 seconds or minutes; 1, 2, 3, 6, 12 hours; 1,
// 2, 7, 14 days and whole weeks after) that leaves at most `room` steps over
// `spanMs`.
qint64 tickStep(qint64 spanMs, TimeUnit unit, int room);

// An axis over continuous time: its range widened outwards to whole steps
// of local time, and the number of ticks on it, one per step from `fromMs`.
struct TimeTicks {
    qint64 fromMs = 0, toMs = 0, stepMs = 0;
    int count = 0;
};
TimeTicks alignedTicks(qint64 fromMs, qint64 toMs, const QString& format, int room);

// An axis whose positions are point numbers, each point with the text the
// axis shows for it and, when that text shows a time, the time itself.
struct LabelledPoint {
    double x = 0;
    QString label;
    std::optional<qint64> ms;
};
struct AxisTick {
    double x = 0;
    QString label;
};
// A tick on each point whose text differs from the one before it; when
// those are more than `room`, timed points keep the ones that start a round
// step of `unit` and other points every so many.
std::vector<AxisTick> labelTicks(const std::vector<LabelledPoint>& points, TimeUnit unit, int room);

} // namespace qr
