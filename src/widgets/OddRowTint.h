#pragma once
// Grids whose odd rows (the first, the third, ... as the operator counts)
// carry a light tint and whose even rows are white, with black text; the
// selected cells white on navy. Qt's own alternating colour falls on the
// second, fourth, ... rows, so the tint is the grid's base and white the
// alternate.
#include <QColor>

class QAbstractItemView;

namespace qr {

void tintOddRows(QAbstractItemView& view, const QColor& odd);

} // namespace qr
