#pragma once
// The order a click on a column title gives the editor's row grids (the
// clicked column itself does not matter): the label grid orders TagLabel by
// TagName, the picture grid TagImages by ImageNotes, and the item grid
// TagItem by the field of its current cell's column. The order holds until
// the next title click.
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace qr {

enum class RowGrid { Labels, Items, Pictures };

// The ORDER BY field for the grid, or none when the item grid's current
// field is not a column of TagItem (the order then stays as it is).
std::optional<QString> titleClickOrder(const QSqlDatabase& db, RowGrid grid, const QString& currentField = {});

// The ORDER BY of a row grid's query: by the field a title click chose (its
// name quoted), then by ID; by ID alone while none was chosen.
QString gridOrderBy(const QString& field);

} // namespace qr
