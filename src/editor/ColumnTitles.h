#pragma once
// A table's columns as wide as their titles at least: Qt gives every new
// column the same default width, which cuts a longer title.
class QHeaderView;

namespace qr {

// Widens each column of header that is narrower than its title, now and
// whenever the columns or their titles change. The operator may still
// narrow a column by hand.
void keepColumnTitlesWhole(QHeaderView* header);

} // namespace qr
