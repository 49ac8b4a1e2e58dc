#pragma once
// A chart's value axis showing a range, its labels measured for that range
// so that none is cut, whether or not the chart is on the page shown. The
// chart window and the data-log viewer set their value ranges through here.
class QValueAxis;

namespace qr {

// `nice`: the range widened to round label values first.
void showValueRange(QValueAxis* axis, double min, double max, bool nice = false);

} // namespace qr
