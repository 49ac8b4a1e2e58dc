#include "links/rest/ResultTable.h"

namespace qr::rest {

namespace {
const QString Empty;
}

void ResultTable::empty()
{
    m_cells.clear();
    m_records = 0;
}

int ResultTable::append()
{
    m_cells.resize(m_cells.size() + size_t(fieldCount()));
    return m_records++;
}

void ResultTable::setText(int r, int n, QString text)
{
    if (r < 0 || r >= m_records || n < 0 || n >= fieldCount()) return;
    m_cells[size_t(r) * size_t(fieldCount()) + size_t(n)] = std::move(text);
}

const QString& ResultTable::text(int r, int n) const
{
    if (r < 0 || r >= m_records || n < 0 || n >= fieldCount()) return Empty;
    return m_cells[size_t(r) * size_t(fieldCount()) + size_t(n)];
}

void ResultTable::enableControls()
{
    if (m_disabled > 0) --m_disabled;
    if (m_disabled == 0) emit changed();
}

} // namespace qr::rest
