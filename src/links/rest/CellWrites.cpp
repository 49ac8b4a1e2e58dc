/*
 * Packs cell values into one text with cumulative end offsets, and records each row by the index
 * of its first cell.
 */
#include "links/rest/CellWrites.h"

namespace qr::rest {

void CellWrites::add(QStringView value)
{
    m_text += value;
    m_ends.push_back(quint32(m_text.size()));
}

void CellWrites::finish()
{
    m_text.squeeze();
    m_ends.shrink_to_fit();
    m_rowStarts.shrink_to_fit();
}

QStringView CellWrites::value(size_t cell) const
{
    const quint32 start = cell == 0 ? 0 : m_ends[cell - 1];
    return QStringView(m_text).mid(start, m_ends[cell] - start);
}

void CellWrites::Position::moveTo(const CellWrites& cells, size_t cell)
{
    const std::vector<quint32>& starts = cells.m_rowStarts;
    // rows without cells are passed over
    while (m_row + 1 < starts.size() && cell >= starts[m_row + 1]) ++m_row;
    // Example: with row starts {0, 0, 3}, cell 3 passes over empty row 2 and lands at row 3,
    // column 1.
    m_column = int(cell - (starts.empty() ? 0 : starts[m_row])) + 1;
}

} // namespace qr::rest
