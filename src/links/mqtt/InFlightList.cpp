/*
 * Stores in-flight rows by identifier, and hands out identifiers by scanning forward from the last
 * one given out.
 */
#include "links/mqtt/InFlightList.h"

namespace qr::mqtt {

std::optional<quint16> InFlightList::allocate()
{
    // With fewer than 65535 rows a free identifier exists, so the loop ends; the wrap skips 0, so
    // 1 follows 65535.
    if (m_rows.size() >= 65535) return std::nullopt;
    quint16 id = m_last;
    do {
        id = id == 65535 ? 1 : quint16(id + 1);
    } while (m_rows.contains(id));
    m_last = id;
    return id;
}

std::optional<InFlightRow> InFlightList::take(quint16 id)
{
    auto it = m_rows.find(id);
    if (it == m_rows.end()) return std::nullopt;
    InFlightRow row = *it;
    m_rows.erase(it);
    return row;
}

const InFlightRow* InFlightList::find(quint16 id) const
{
    auto it = m_rows.constFind(id);
    return it == m_rows.constEnd() ? nullptr : &*it;
}

} // namespace qr::mqtt
