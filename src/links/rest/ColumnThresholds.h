#pragma once
// The REST grids' column thresholds: six name=value lists keyed by result
// field name (minimum value, minimum colour, minimum font colour, maximum
// value, maximum colour, maximum font colour); one field has the same index
// in all six. The grids' cell painter colours a cell from them.
#include "registry/ValueList.h"

#include <QString>
#include <array>
#include <optional>

namespace qr::rest {

using ThresholdLists = std::array<ValueList, 6>;

// The accessors: the text after the first "=" of entry i of one list; empty
// for an entry without "=" or a negative i.
QString IsiMinConVal(const ThresholdLists& l, int i);
QString IsiMinConCol(const ThresholdLists& l, int i);
QString IsiMinConFCol(const ThresholdLists& l, int i);
QString IsiMaxConVal(const ThresholdLists& l, int i);
QString IsiMaxConCol(const ThresholdLists& l, int i);
QString IsiMaxConFCol(const ThresholdLists& l, int i);

struct ColumnThreshold {
    QString minValue;
    qint64 minColour = 0, minFontColour = 0;
    QString maxValue;
    qint64 maxColour = 0, maxFontColour = 0;
};
// Adds the field's six entries, or replaces them when the field has them.
void setThreshold(ThresholdLists& l, const QString& field, const ColumnThreshold& t);

// The colours of one data cell (TColor values); none where the cell keeps
// the grid's own.
struct CellColours {
    std::optional<qint64> fill;
    std::optional<qint64> font;
};
// recordNo counts from 1; even records that are not focused take the
// grid's even-row colour, then the thresholds of the field apply: below the
// minimum the minimum colours, above the maximum the maximum colours (the
// maximum wins when both hold). A value or limit that is no number colours
// nothing.
CellColours cellColours(const ThresholdLists& l, const QString& field, const QString& cellText, int recordNo,
                        bool focused, qint64 evenRowColour);

} // namespace qr::rest
