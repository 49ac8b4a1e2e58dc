#include "registry/TagLogQueue.h"

namespace qr {

void TagLogQueue::append(TagLogRow row)
{
    if (m_rows.size() >= m_bound) {
        // the oldest row goes: the newest values are the ones operators need
        m_rows.pop_front();
        ++m_dropped;
    }
    m_rows.push_back(std::move(row));
}

void TagLogQueue::removeFirst(size_t n)
{
    if (n > m_rows.size()) n = m_rows.size();
    m_rows.erase(m_rows.begin(), m_rows.begin() + std::ptrdiff_t(n));
}

quint64 TagLogQueue::takeDroppedCount()
{
    const quint64 d = m_dropped;
    m_dropped = 0;
    return d;
}

} // namespace qr
