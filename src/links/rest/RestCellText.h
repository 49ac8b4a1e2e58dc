#pragma once
// How a value text of a REST answer is typed and written: as a result-table
// field, as the text of a cell (what a cell variable holds and the chart
// reads), and the names of result fields and cell variables.
#include <QString>
#include <optional>

namespace qr::rest {

// "TA" + grid ID + "_" + column number (from 0).
QString resultFieldName(int gridId, int column);
// prefix + row (from 1) and column (from 1), each written with "0##".
QString cellVariableName(const QString& prefix, int row, int column);
// The same name written into `out`, whose room is kept for the next name:
// the writer of an answer's cells makes hundreds of thousands of names only
// to look them up.
void writeCellVariableName(QString& out, const QString& prefix, int row, int column);

// Whether a value text is taken for a date-time at all (the answer's cells
// and the table header editor's preview take it the same way).
bool looksLikeDateTime(const QString& v);

// A value text read as a date-time: a text with a capital "T" is cut to 19
// characters and read as ISO 8601, any other with the program's date-time
// format. Nothing when it does not read (the text then stays a text).
std::optional<double> readCellDateTime(const QString& text, double now);

// The date-time a value text (quoted or not) is taken for, when it is one.
std::optional<double> valueDateTime(const QString& value, double now);

struct TableCell {
    QString field; // the text stored in the result table
    QString cell;  // the cell text
};
// The table mode: format is the column's Format (empty: none or no column
// row); without numericFormat it shapes only date-times.
TableCell tableCell(const QString& value, const QString& format, double now, bool numericFormat = true);
// The chart and variables modes. quotedDatesPlain: a quoted date-time is
// written "yyyy-mm-dd hh:nn:ss" and an unquoted one in the program's form
// (the other way round by default, where an unquoted one stays as sent).
QString plainCell(const QString& value, double now, bool quotedDatesPlain = false);

} // namespace qr::rest
