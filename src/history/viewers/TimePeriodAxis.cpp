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
// from it rather than from the range they widened.
constexpr char FromProperty[] = "periodFromMs";
constexpr char ToProperty[] = "periodToMs";
constexpr char FollowsProperty[] = "periodFollowsPlot";

QDateTime atMs(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms); }

QDateTimeAxis* timeAxis(QChart* chart) { return qobject_cast<QDateTimeAxis*>(chart->axes(Qt::Horizontal).value(0)); }

void placeTicks(QChart* chart)
{
    QDateTimeAxis* x = timeAxis(chart);
    if (!x) return;
    const qint64 from = x->property(FromProperty).toLongLong(), to = x->property(ToProperty).toLongLong();
    if (from == to) return;
    const QFontMetrics metrics(x->labelsFont());
    const int label = metrics.horizontalAdvance(atMs(from).toString(x->format())) + 24;
    const int room = std::max(2, int(chart->plotArea().width()) / label);
    const TimeTicks ticks = alignedTicks(from, to, x->format(), room);
    if (x->min() != atMs(ticks.fromMs) || x->max() != atMs(ticks.toMs)) x->setRange(atMs(ticks.fromMs), atMs(ticks.toMs));
    if (x->tickCount() != ticks.count) x->setTickCount(ticks.count);
}

} // namespace

void showTimePeriod(QChart* chart, const QDateTime& from, const QDateTime& to)
{
    QDateTimeAxis* x = timeAxis(chart);
    if (!x) return;
    x->setProperty(FromProperty, from.toMSecsSinceEpoch());
    x->setProperty(ToProperty, to.toMSecsSinceEpoch());
    if (!chart->property(FollowsProperty).toBool()) {
        chart->setProperty(FollowsProperty, true);
        QObject::connect(chart, &QChart::plotAreaChanged, chart, [chart] { placeTicks(chart); });
    }
    placeTicks(chart);
}

} // namespace qr
