#include "history/viewers/ValueRangeAxis.h"

#include <QValueAxis>

namespace qr {

void showValueRange(QValueAxis* axis, double min, double max, bool nice)
{
    axis->setRange(min, max);
    if (nice) axis->applyNiceNumbers();
    // Qt Charts measures the labels again for a new range only in a chart
    // that has been laid out with room for its plot. A chart on a page not
    // shown yet (the raw rows' line) kept the width measured for its first
    // range of small labels and cut those of large values ("10...") when its
    // page came up. Hiding and showing the labels has the axis measure them
    // anew, wherever the chart is.
    if (axis->labelsVisible()) {
        axis->setLabelsVisible(false);
        axis->setLabelsVisible(true);
    }
}

} // namespace qr
