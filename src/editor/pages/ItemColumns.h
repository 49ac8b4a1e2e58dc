#pragma once
// TagItem rows as the item page writes them: column lists with their values
// and the two statements that post them. Column names come only from these
// lists (quoted); every value is a bound parameter.
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <utility>
#include <vector>

namespace qr {

using ColumnValues = std::vector<std::pair<QString, QVariant>>;

// Appends a row and returns its new ID. Throws EDatabaseError.
int insertItemRow(const QSqlDatabase& db, const ColumnValues& columns);
// Writes the columns of one row. Throws EDatabaseError.
void updateItemRow(const QSqlDatabase& db, int id, const ColumnValues& columns);

} // namespace qr
