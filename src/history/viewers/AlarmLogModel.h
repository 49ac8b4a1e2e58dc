#pragma once
// The alarm page's grid model (MyViewLog): the rows of the last read, as
// they were read, with the row colours of their alarm flag. It holds the
// read's compact rows, not an item per cell, and takes a new read's rows in
// one reset; an export writes the rows shown when it was asked for, read on
// the export's worker without copying them on the main thread.
#include "history/export/ExportSnapshot.h"
#include "history/AlarmLogRows.h"

#include <QAbstractTableModel>

namespace qr::viewers {

class AlarmLogModel : public QAbstractTableModel, public FrozenRowsSource {
public:
    explicit AlarmLogModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
    explicit AlarmLogModel(SharedAlarmRows rows) : m_rows(std::move(rows)) {}

    // Shows these rows in place of those shown (none: empty).
    void setRows(SharedAlarmRows rows);
    void clear() { setRows(nullptr); }
    const SharedAlarmRows& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    std::shared_ptr<QAbstractItemModel> frozenRows() const override;

private:
    SharedAlarmRows m_rows;
};

} // namespace qr::viewers
