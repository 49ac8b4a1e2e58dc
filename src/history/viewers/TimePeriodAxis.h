#pragma once
// A chart's date-time axis showing a period: widened outwards to whole steps
// of the axis's format with a tick on each, as many as the plot's width has
// room for, so that no two neighbouring labels read the same; placed again
// whenever the plot is resized. The chart window and the data-log viewer
// show their periods through here.
class QChart;
class QDateTime;

namespace qr {

void showTimePeriod(QChart* chart, const QDateTime& from, const QDateTime& to);

} // namespace qr
