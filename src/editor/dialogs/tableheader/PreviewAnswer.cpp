/*
 * Turns the service's answer rows into the preview's cell texts and threshold marks. previewKeys
 * takes the column titles from the first object. previewRows reads each object's values in
 * position order and passes value n, with the ColumnRow whose Columns is n, to previewCell.
 * previewCell strips quotes, tries date-times, formats numbers and marks numbers outside the
 * column's thresholds.
 */
#include "editor/dialogs/tableheader/PreviewAnswer.h"

#include "links/rest/JsonRowReader.h"
#include "links/rest/RestCellText.h"
#include "text/Conversions.h"
#include "text/DateTimeFormat.h"
#include "text/NumberText.h"

#include <unordered_map>

namespace qr::rest {

namespace {

const QString DefaultDateTimeMask = QStringLiteral("yyyy-mm-dd hh:nn:ss");

// The text written for a date-time: the column's format or the default.
std::optional<QString> asDateTime(const QString& v, const ColumnRow* column, double now)
{
    const std::optional<double> dt = readCellDateTime(v, now);
    if (!dt) return std::nullopt;
    // The mask is the column's Format, or the default when there is no column or its Format is
    // empty.
    const QString mask = column && !column->Format.isEmpty() ? column->Format : DefaultDateTimeMask;
    return FormatDateTime(mask, *dt);
}

// A threshold text that is set and reads as a number.
std::optional<double> limit(const QString& text)
{
    double x = 0;
    // Blank or non-numeric thresholds give no value, so that side is not checked.
    if (text.trimmed().isEmpty() || !TryStrToFloat(text.trimmed(), x)) return std::nullopt;
    return x;
}

} // namespace

PreviewCell previewCell(const QString& raw, const ColumnRow* column, double now)
{
    QString v = raw;
    // Single quotes are dropped from every value.
    v.remove(QLatin1Char('\''));
    // A double-quoted value is text: it becomes a date-time if it reads as one, and otherwise
    // stays as it is, never formatted as a number.
    if (v.contains(QLatin1Char('"'))) {
        v.remove(QLatin1Char('"'));
        if (looksLikeDateTime(v))
            if (auto t = asDateTime(v, column, now)) return {*t};
        return {v};
    }
    if (looksLikeDateTime(v))
        if (auto t = asDateTime(v, column, now)) return {*t};
    // "null" and "NAN" are shown as 0.
    if (v == QLatin1String("null") || v == QLatin1String("NAN")) v = QStringLiteral("0");
    // Thousands separators go, so "1,234.5" becomes "1234.5".
    v.remove(QLatin1Char(','));
    double x = 0;
    // A value with ':', '-' or '/' is tried as a date-time even when it would read as a number.
    const bool dateLike = v.contains(QLatin1Char(':')) || v.contains(QLatin1Char('-')) || v.contains(QLatin1Char('/'));
    if (dateLike || !TryStrToFloat(v, x)) {
        // A text that does not read as a date-time stays the text.
        if (auto t = asDateTime(v, column, now)) return {*t};
        return {v};
    }
    // Without a column row the number keeps its original text.
    if (!column) return {v};
    // The value is rounded to float precision before it is written and compared.
    PreviewCell cell{FloatToStr(double(float(x)))};
    if (column->ConditionalFormat) {
        const double value = double(float(x));
        // With MinValue "10", the value 9.5 is marked Below; with MaxValue "20", 25 is marked
        // Above; the minimum is checked first.
        if (const auto min = limit(column->MinValue); min && *min > value) cell.mark = CellMark::Below;
        else if (const auto max = limit(column->MaxValue); max && *max < value) cell.mark = CellMark::Above;
    }
    return cell;
}

std::optional<std::vector<QString>> previewKeys(const QString& rows)
{
    JsonRowReader reader(rows);
    QStringView object;
    // There is no value when the answer has no rows or no first object.
    if (!reader.hasRows() || !reader.nextObject(object)) return std::nullopt;
    std::vector<QString> keys;
    JsonRowReader::keys(object, keys);
    // Each key goes through SpecialChar before it is returned.
    for (QString& k : keys) k = SpecialChar(k);
    return keys;
}

std::vector<std::vector<PreviewCell>> previewRows(const QString& rows, const std::vector<ColumnRow>& columns, double now)
{
    std::unordered_map<int, const ColumnRow*> byColumn;
    // try_emplace keeps the first ColumnRow for a repeated column number.
    for (const ColumnRow& c : columns) byColumn.try_emplace(c.Columns, &c);
    std::vector<std::vector<PreviewCell>> out;
    JsonRowReader reader(rows);
    if (!reader.hasRows()) return out;
    QStringView object;
    std::vector<QString> values;
    while (reader.nextObject(object)) {
        JsonRowReader::values(object, values);
        std::vector<PreviewCell> cells;
        cells.reserve(values.size());
        // Objects with different numbers of values give rows with different numbers of cells.
        for (int n = 0; n < int(values.size()); ++n) {
            const auto it = byColumn.find(n);
            cells.push_back(previewCell(values[size_t(n)], it == byColumn.end() ? nullptr : it->second, now));
        }
        out.push_back(std::move(cells));
    }
    return out;
}

} // namespace qr::rest
