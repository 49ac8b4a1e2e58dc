/*
 * Reads and writes six parallel threshold lists and turns them into a cell's colours. The field's
 * index in the minimum-value list addresses every list. Limits and cell text are parsed as
 * numbers, and colours as 64-bit integers.
 */
#include "links/rest/ColumnThresholds.h"

#include "text/NumberText.h"

namespace qr::rest {

namespace {

QString entryValue(const ValueList& list, int i) { return i < 0 ? QString() : list.valueAt(i); }

// These are the positions of the six lists in ThresholdLists, in the order setThreshold writes
// them.
enum List { MinVal, MinCol, MinFCol, MaxVal, MaxCol, MaxFCol };

std::optional<qint64> colour(const QString& text)
{
    qint64 c = 0;
    // A colour text that is not an integer yields nothing, which leaves that threshold's colours
    // unapplied.
    if (!TryStrToInt64(text, c)) return std::nullopt;
    return c;
}

} // namespace

QString IsiMinConVal(const ThresholdLists& l, int i) { return entryValue(l[MinVal], i); }
QString IsiMinConCol(const ThresholdLists& l, int i) { return entryValue(l[MinCol], i); }
QString IsiMinConFCol(const ThresholdLists& l, int i) { return entryValue(l[MinFCol], i); }
QString IsiMaxConVal(const ThresholdLists& l, int i) { return entryValue(l[MaxVal], i); }
QString IsiMaxConCol(const ThresholdLists& l, int i) { return entryValue(l[MaxCol], i); }
QString IsiMaxConFCol(const ThresholdLists& l, int i) { return entryValue(l[MaxFCol], i); }

void setThreshold(ThresholdLists& l, const QString& field, const ColumnThreshold& t)
{
    const QString values[6] = {t.minValue, QString::number(t.minColour), QString::number(t.minFontColour),
                               t.maxValue, QString::number(t.maxColour), QString::number(t.maxFontColour)};
    const int d = l[MinVal].indexOfName(field);
    // A field that is not found (d = -1) gets a new entry appended to each list.
    for (int k = 0; k < 6; ++k) {
        l[k].beginUpdate();
        // The six lists always change together, so d addresses all of them.
        if (d >= 0 && d < l[k].count()) l[k].setValue(d, values[k]);
        else l[k].append(field, values[k]);
        l[k].endUpdate();
    }
}

CellColours cellColours(const ThresholdLists& l, const QString& field, const QString& cellText, int recordNo,
                        bool focused, qint64 evenRowColour)
{
    CellColours c;
    // A focused cell keeps the grid's own colours, and its thresholds are ignored too.
    if (focused) return c;
    // Records 2, 4, … take the even-row fill; the thresholds below may replace it.
    if (recordNo % 2 == 0) c.fill = evenRowColour;
    const int d = l[MinVal].indexOfName(field);
    if (d < 0) return c;
    double value = 0;
    if (!TryStrToFloat(cellText, value)) return c;
    const QString minimum = IsiMinConVal(l, d).trimmed();
    double limit = 0;
    if (!minimum.isEmpty() && TryStrToFloat(minimum, limit) && value < limit) {
        const auto fill = colour(IsiMinConCol(l, d));
        const auto font = colour(IsiMinConFCol(l, d));
        // Both colours must parse, or the minimum leaves the cell as it was.
        if (fill && font) {
            c.fill = fill;
            c.font = font;
        }
    }
    const QString maximum = IsiMaxConVal(l, d).trimmed();
    // The maximum is checked after the minimum, so with minimum 10, maximum 5 and value 7, the
    // maximum colours win.
    if (!maximum.isEmpty() && TryStrToFloat(maximum, limit) && value > limit) {
        const auto fill = colour(IsiMaxConCol(l, d));
        const auto font = colour(IsiMaxConFCol(l, d));
        if (fill && font) {
            c.fill = fill;
            c.font = font;
        }
    }
    return c;
}

} // namespace qr::rest
