#pragma once
// A point of a REST chart's series, as the answer gives it: its row, its
// value and the label of its row. The chart and what it draws of its points
// share it.
#include <QString>
#include <optional>

namespace qr::rest {

// How a point's label shows a time.
inline const QString PointTimeFormat = QStringLiteral("hh:nn");

struct ChartPoint {
    double x = 0, y = 0; // x: the row (from 1)
    QString label;
    std::optional<qint64> ms; // the time the label shows, when it shows one
};

} // namespace qr::rest
