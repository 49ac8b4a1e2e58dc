#pragma once
// The rows an export writes, copied from the grid's model on the main thread
// and never changed after, so that the export can format and write them on
// a worker while the grid goes on changing (a refresh, a new REST answer, a
// window closed). It answers as the model did: the same field names, header
// alignments and typed values in the edit role.
#include "history/export/ExportDataSet.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <memory>
#include <vector>

namespace qr {

// A grid's model that already holds its rows in a form never changed after
// (a REST answer's records): it hands them to an export as a model of their
// own in one step, so nothing is copied on the main thread and a grid that
// changes meanwhile (the next poll) cannot make the copy start over. The
// model given is read by the export's worker only.
class FrozenRowsSource {
public:
    virtual ~FrozenRowsSource() = default;
    virtual std::shared_ptr<QAbstractItemModel> frozenRows() const = 0;
};

class ExportSnapshot : public QAbstractTableModel {
public:
    // The fields named (all of the source's when none is named; a name the
    // source lacks is left out, so the writer reports it), no rows yet.
    ExportSnapshot(const ExportDataSet& source, const QStringList& fields);

    // Copies the next `count` rows of the source; false once all are copied.
    bool copyRows(const ExportDataSet& source, int count);
    int copied() const { return m_rows; }
    // Drops what was copied (the source changed): the copy starts again.
    void restart();

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_columns.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

private:
    struct Column {
        int source;
        QString field;
        Qt::Alignment alignment;
    };
    std::vector<Column> m_columns;
    std::vector<QVariant> m_values; // row-major
    int m_rows = 0;
};

} // namespace qr
