#include "history/viewers/TimePeriodAxis.h"

#include "widgets/TimeAxisTicks.h"

#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFontMetrics>
#include <algorithm>

namespace qr {

namespace {

// The period asked for stays on the axis, so that a resize places the ticks
// from it rather than from the range they widened; so does the format the
// axis was built with, which a period of several days extends by the date.
constexpr char FromProperty[] = "periodFromMs";
constexpr char ToProperty[] = "periodToMs";
constexpr char FormatProperty[] = "periodFormat";
constexpr char PlacedWidthProperty[] = "periodPlacedWidth";
constexpr char FollowsProperty[] = "periodFollowsPlot";

QDateTimeAxis* timeAxis(QChart* chart) { return qobject_cast<QDateTimeAxis*>(chart->axes(Qt::Horizontal).value(0)); }

int plotWidth(QChart* chart) { return int(chart->plotArea().width()); }

// Set while ticks are placed: a change of the plot area that the placement
// itself causes does not place them again from inside it.
bool placing = false;

void placeTicks(QChart* chart)
{
    QDateTimeAxis* x = timeAxis(chart);
    if (!x || placing) return;
    const qint64 from = x->property(FromProperty).toLongLong(), to = x->property(ToProperty).toLongLong();
    // a period of no length still gets two ticks a step of the format apart
    const qint64 end = to != from ? to : from + 1;
    const int width = plotWidth(chart);
    x->setProperty(PlacedWidthProperty, width);
    const TimeTicks ticks = alignedTicks(from, end, x->property(FormatProperty).toString(), width, QFontMetrics(x->labelsFont()));
    placing = true;
    if (x->format() != ticks.format) x->setFormat(ticks.format);
    if (x->min() != atMs(ticks.fromMs) || x->max() != atMs(ticks.toMs)) x->setRange(atMs(ticks.fromMs), atMs(ticks.toMs));
    if (x->tickCount() != ticks.count) x->setTickCount(ticks.count);
    placing = false;
}

// A change of the plot area places the ticks again only when its width
// differs from the one they were placed for.
void plotAreaChanged(QChart* chart)
{
    QDateTimeAxis* x = timeAxis(chart);
    if (x && x->property(PlacedWidthProperty).toInt() != plotWidth(chart)) placeTicks(chart);
}

} // namespace

void showTimePeriod(QChart* chart, const QDateTime& from, const QDateTime& to)
{
    QDateTimeAxis* x = timeAxis(chart);
    if (!x) return;
    if (!x->property(FormatProperty).isValid()) x->setProperty(FormatProperty, x->format());
    x->setProperty(FromProperty, from.toMSecsSinceEpoch());
    x->setProperty(ToProperty, to.toMSecsSinceEpoch());
    if (!chart->property(FollowsProperty).toBool()) {
        chart->setProperty(FollowsProperty, true);
        QObject::connect(chart, &QChart::plotAreaChanged, chart, [chart] { plotAreaChanged(chart); });
    }
    placeTicks(chart);
}

} // namespace qr
