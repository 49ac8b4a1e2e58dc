/*
 * Copies chosen columns of a data set into one row-major vector in batches: the constructor fixes
 * the columns, copyRows appends rows from where the last call stopped, and restart drops them so
 * the copy can begin again. data and headerData answer from the copy alone, with the source's
 * field names and alignments, so it can stand in for the source model.
 */
#include "history/export/ExportSnapshot.h"

namespace qr {

ExportSnapshot::ExportSnapshot(const ExportDataSet& source, const QStringList& fields)
{
    if (!source.isOpen()) return; // a closed data set stays closed
    auto add = [&](int c) { m_columns.push_back({c, source.fieldName(c), source.fieldAlignment(c)}); };
    if (fields.isEmpty()) {
        for (int c = 0; c < source.fieldCount(); ++c) add(c);
        return;
    }
    for (const QString& name : fields) {
        const int c = source.fieldIndex(name);
        // A missing name (c = -1) or a field already taken is skipped: ["A", "a", "X"] with no X
        // gives one column.
        bool taken = c < 0;
        for (const Column& k : m_columns) taken = taken || k.source == c;
        if (!taken) add(c);
    }
}

bool ExportSnapshot::copyRows(const ExportDataSet& source, int count)
{
    const int total = source.rowCount();
    // A count below 1 still copies one row, so each call moves on: with 10 copied of 25, count 0
    // ends at 11 and count 100 at 25.
    const int end = std::min(total, m_rows + std::max(count, 1));
    // Reserving for the whole total avoids regrowth across batches.
    m_values.reserve(std::size_t(total) * m_columns.size());
    for (int r = m_rows; r < end; ++r)
        for (const Column& c : m_columns) m_values.push_back(source.value(r, c.source));
    m_rows = end;
    return m_rows < total;
}

void ExportSnapshot::restart()
{
    m_values.clear();
    m_rows = 0;
}

QVariant ExportSnapshot::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::EditRole && role != Qt::DisplayRole)) return {};
    // Edit and display roles give the same typed value; formatting is left to the reader.
    return m_values[std::size_t(index.row()) * m_columns.size() + std::size_t(index.column())];
}

QVariant ExportSnapshot::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
    const Column& c = m_columns[std::size_t(section)];
    if (role == Qt::DisplayRole || role == FieldNameRole) return c.field;
    if (role == Qt::TextAlignmentRole) return int(c.alignment);
    return {};
}

} // namespace qr
