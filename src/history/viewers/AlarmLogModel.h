#pragma once
// The alarm page's grid model (MyViewLog): the rows of the last read, as
// they were read, with the row colours of their alarm flag. It holds the
// read's compact rows, not an item per cell, and takes a new read's rows in
// one reset; an export writes the rows shown when it was asked for, read on
// the export's worker without copying them on the main thread.
#include "history/AlarmLogRows.h"
#include "history/SharedRowsModel.h"

namespace qr::viewers {

class AlarmLogModel : public SharedRowsModel<AlarmLogRows> {
public:
    explicit AlarmLogModel(QObject* parent = nullptr) : SharedRowsModel(parent) {}
    explicit AlarmLogModel(SharedAlarmRows rows) : SharedRowsModel(std::move(rows)) {}

    // Shows these rows in place of those shown (none: empty).
    void setRows(SharedAlarmRows rows) { resetRows(std::move(rows)); }
    void clear() { setRows(nullptr); }

    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    std::shared_ptr<QAbstractItemModel> frozenRows() const override;
};

} // namespace qr::viewers
