#pragma once
// Where a time axis puts its ticks: on the moments its shown text changes
// (the start of a whole second, minute, hour or day, whichever is the
// finest field the format shows), every so many of those so that the labels
// fit, so that no two ticks read the same. A format that shows only the time
// of day cannot tell the days of a longer period apart: such an axis shows
// the date as well. The time axes of the history viewers' charts and the
// charts of the REST grids place their ticks here.
#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

class QDateTime;
class QFontMetrics;

namespace qr {

enum class TimeUnit { Second, Minute, Hour, Day };

// The finest field a time format shows: s seconds, m or n minutes, h or H
// hours, anything else days (M is the month, as in Qt's formats).
TimeUnit finestUnit(const QString& format);

// How many labels as wide as `sample` fit side by side in `width` pixels,
// with a gap between them; at least 2.
int labelRoom(int width, const QFontMetrics& metrics, const QString& sample);

// The distance in milliseconds between two ticks: the smallest round number
// of units (1, 2, 5, 10, 15, 30 seconds or minutes; 1, 2, 3, 6, 12 hours; 1,
// 2, 7, 14 days and whole weeks after) that leaves at most `room` steps over
// `spanMs`.
qint64 tickStep(qint64 spanMs, TimeUnit unit, int room);

// An axis over continuous time: its range widened outwards to whole steps
// of local time, the number of ticks on it, one per step from `fromMs`, and
// the format its labels are written in: the one asked for, unless that shows
// only the time of day and the ticks reach over a day, which then shows the
// date and the minute, or the date alone on ticks a whole number of days
// apart. The labels are measured with `metrics` to fit in `width` pixels.
struct TimeTicks {
    qint64 fromMs = 0, toMs = 0, stepMs = 0;
    int count = 0;
    QString format;
};
TimeTicks alignedTicks(qint64 fromMs, qint64 toMs, const QString& format, int width, const QFontMetrics& metrics);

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
// those are more than a chart `width` pixels wide shows whole, timed points
// keep the ones that start a round step of `unit` (or else the first point
// of each step) and other points every so many. Timed points over a day or
// more are named by their date and time instead, on the first point of each
// step, or evenly apart where too few steps fit, so that no two ticks read
// the same. Points whose text is no time among timed ones get no tick. The
// points stand evenly by their numbers: ticks nearer each other than a
// text's room are left out, and one too near the axis's start moves right
// over the points of its own text, or is left out.
std::vector<AxisTick> labelTicks(const std::vector<LabelledPoint>& points, TimeUnit unit, int width, const QFontMetrics& metrics);

// The moment of a time axis's value: milliseconds since the epoch, as a
// chart point's x holds them.
QDateTime atMs(double ms);

} // namespace qr
