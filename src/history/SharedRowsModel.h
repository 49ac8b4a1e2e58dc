#pragma once
// A grid's model over rows read once and never changed after (a viewer's
// last read): it keeps them shared, shows a new read's rows in one reset and
// hands the same rows to an export, so no item per cell is made and nothing
// is copied on the main thread. The models say only how a row is shown.
#include "history/export/ExportSnapshot.h"

#include <QAbstractTableModel>
#include <memory>

namespace qr {

template <class Rows>
class SharedRowsModel : public QAbstractTableModel, public FrozenRowsSource {
public:
    using Shared = std::shared_ptr<const Rows>;

    explicit SharedRowsModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
    explicit SharedRowsModel(Shared rows) : m_rows(std::move(rows)) {}

    const Shared& rows() const { return m_rows; }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() || !m_rows ? 0 : m_rows->count();
    }

protected:
    // Swaps the rows shown, and whatever the model keeps beside them, in one reset.
    template <class AlsoSet>
    void resetRows(Shared rows, AlsoSet alsoSet)
    {
        beginResetModel();
        m_rows = std::move(rows);
        alsoSet();
        endResetModel();
    }
    void resetRows(Shared rows)
    {
        resetRows(std::move(rows), [] {});
    }
    // The row exists in the rows shown.
    bool shows(const QModelIndex& index) const { return index.isValid() && m_rows && index.row() < m_rows->count(); }

    Shared m_rows;
};

} // namespace qr
