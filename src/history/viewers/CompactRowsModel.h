#pragma once
// A viewer grid's model over the compact rows of its last read: the fields
// and captions of its columns, the rows as they were read. It holds no item
// per cell and takes a new read's rows in one reset; an export writes the
// rows shown when it was asked for, read on the export's worker without
// copying them on the main thread.
#include "history/CompactRows.h"
#include "history/export/ExportSnapshot.h"

#include <QAbstractTableModel>

namespace qr::viewers {

class CompactRowsModel : public QAbstractTableModel, public FrozenRowsSource {
public:
    struct Column {
        QString field;
        QString caption;
    };
    explicit CompactRowsModel(std::vector<Column> columns, QObject* parent = nullptr)
        : QAbstractTableModel(parent), m_columns(std::move(columns))
    {
    }
    CompactRowsModel(std::vector<Column> columns, SharedCompactRows rows) : m_columns(std::move(columns)), m_rows(std::move(rows)) {}

    // Shows these rows in place of those shown (none: empty).
    void setRows(SharedCompactRows rows);
    void clear() { setRows(nullptr); }
    const SharedCompactRows& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    std::shared_ptr<QAbstractItemModel> frozenRows() const override;

private:
    std::vector<Column> m_columns;
    SharedCompactRows m_rows;
};

} // namespace qr::viewers
