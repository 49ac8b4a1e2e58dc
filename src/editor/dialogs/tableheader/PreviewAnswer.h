#pragma once
// What the table header editor's preview shows of one answer of a REST
// service: the keys of the first object (the default column captions) and
// the cell texts of every object, each number of a defined column marked
// when it lies outside the column's thresholds.
#include "links/rest/GridConfig.h"

#include <QString>
#include <optional>
#include <vector>

namespace qr::rest {

enum class CellMark { None, Below, Above };

struct PreviewCell {
    QString text;
    CellMark mark = CellMark::None;
};

// The keys of the first object of the normalised row text (see
// normaliseAnswer), decoded from character references; nothing when the
// text holds no object.
std::optional<std::vector<QString>> previewKeys(const QString& rows);

// The cells of every object, one per pair; columns are the grid's column
// rows (the first row of a column number counts).
std::vector<std::vector<PreviewCell>> previewRows(const QString& rows, const std::vector<ColumnRow>& columns, double now);

// One value text of the answer as the preview writes it; column is the
// column's row or nullptr.
PreviewCell previewCell(const QString& value, const ColumnRow* column, double now);

} // namespace qr::rest
