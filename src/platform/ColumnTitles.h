#pragma once
// A table's columns as wide as their titles at least: Qt gives every new
// column the same default width, which cuts a longer title.
class QHeaderView;
class QTableView;
class QWidget;

namespace qr {

// Widens each column of header that is narrower than its title, now and
// whenever the columns, their titles or the table's model change. The
// operator may still narrow a column by hand.
void keepColumnTitlesWhole(QHeaderView* header);

// The same for every horizontal header under root that shows its titles (a
// table whose titles are hidden, such as a preview of a dashboard grid,
// keeps the widths it was given).
void keepColumnTitlesWholeIn(QWidget* root);

// Gives view a horizontal header whose titles wrap at their spaces onto a
// second line (and more where the operator narrows a column), the header
// growing to the lines it shows: a long title keeps its text and needs
// only about half its width. Its columns are kept as wide as their titles
// need, as above.
void wrapColumnTitles(QTableView* view);

// A table of a window that can grow at least as wide as its columns are now
// (with room for its vertical scroll bar), so that no column title is cut at
// the table's edge. Not for a list in the narrow side panel, which scrolls
// sideways.
void fitWidthToColumns(QTableView* view);

} // namespace qr
