#pragma once
// A viewer grid's model over the compact rows of its last read: the fields
// and captions of its columns, the rows as they were read. It holds no item
// per cell and takes a new read's rows in one reset; an export writes the
// rows shown when it was asked for, read on the export's worker without
// copying them on the main thread.
#include "history/CompactRows.h"
#include "history/SharedRowsModel.h"

namespace qr::viewers {

class CompactRowsModel : public SharedRowsModel<CompactRows> {
public:
    struct Column {
        QString field;
        QString caption;
    };
    explicit CompactRowsModel(std::vector<Column> columns, QObject* parent = nullptr)
        : SharedRowsModel(parent), m_columns(std::move(columns))
    {
    }
    CompactRowsModel(std::vector<Column> columns, SharedCompactRows rows)
        : SharedRowsModel(std::move(rows)), m_columns(std::move(columns))
    {
    }

    // Shows these rows in place of those shown (none: empty).
    void setRows(SharedCompactRows rows) { resetRows(std::move(rows)); }
    void clear() { setRows(nullptr); }

    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    std::shared_ptr<QAbstractItemModel> frozenRows() const override;

private:
    std::vector<Column> m_columns;
};

} // namespace qr::viewers
