/*
 * Writes the records into one text with one end offset per field; a record holds m_fields
 * consecutive entries of m_ends, and a field's text runs from the previous entry's end to its own.
 */
#include "links/rest/ResultRows.h"

namespace qr::rest {

void ResultRows::startRecord()
{
    finish();
    if (m_fields == 0) ++m_emptyRecords;
    m_written = 0;
    m_inRecord = m_fields > 0;
}

void ResultRows::setNext(int field, const QString& text)
{
    if (!m_inRecord || field < 0 || field >= m_fields || field < m_written) return;
    while (m_written < field) {
        m_ends.push_back(quint32(m_text.size()));
        ++m_written;
    }
    m_text += text;
    m_ends.push_back(quint32(m_text.size()));
    ++m_written;
}

void ResultRows::finish()
{
    if (!m_inRecord) return;
    m_inRecord = false;
    while (m_written < m_fields) {
        m_ends.push_back(quint32(m_text.size()));
        ++m_written;
    }
}

QString ResultRows::text(int record, int field) const
{
    if (record < 0 || record >= recordCount() || field < 0 || field >= m_fields) return {};
    // Example: with 3 fields, record 2 field 1 is entry 7, its text starting at entry 6's end.
    const size_t i = size_t(record) * size_t(m_fields) + size_t(field);
    const quint32 start = i == 0 ? 0 : m_ends[i - 1];
    return m_text.mid(start, m_ends[i] - start);
}

} // namespace qr::rest
