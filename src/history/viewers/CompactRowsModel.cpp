/*
 * Answers the grid's questions from two sources: cell text from the shared compact rows of the
 * last read, header captions and field names from the column list. frozenRows builds a second
 * model over the same column list and the same shared rows, so an export reads what was shown when
 * it was asked for.
 */
#include "history/viewers/CompactRowsModel.h"

namespace qr::viewers {

int CompactRowsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_columns.size()); }

QVariant CompactRowsModel::data(const QModelIndex& index, int role) const
{
    // With no rows (after clear), or any role but display and edit, a cell is empty.
    if (!index.isValid() || !m_rows || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    return m_rows->value(index.row(), index.column());
}

QVariant CompactRowsModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || section < 0 || section >= int(m_columns.size())) return {};
    if (role == FieldNameRole) return m_columns[size_t(section)].field;
    if (role == Qt::DisplayRole || role == Qt::EditRole) return m_columns[size_t(section)].caption;
    return {};
}

std::shared_ptr<QAbstractItemModel> CompactRowsModel::frozenRows() const
{
    return std::make_shared<CompactRowsModel>(m_columns, m_rows);
}

} // namespace qr::viewers
