#include "links/broker/RefusedLogins.h"

#include <algorithm>
#include <utility>

namespace qr::broker {

bool RefusedLogins::blocked(const QString& address, qint64 nowMs) const
{
    const auto it = m_entries.constFind(address);
    return it != m_entries.cend() && (*it)->blockedUntil > nowMs;
}

bool RefusedLogins::refused(const QString& address, qint64 nowMs)
{
    sweep(nowMs);
    Order::iterator it;
    if (const auto found = m_entries.constFind(address); found != m_entries.cend()) {
        it = *found;
    } else {
        if (m_entries.size() >= MaxAddresses) forget(m_order.begin());
        it = m_order.insert(m_order.end(), Entry{});
        it->address = address;
        m_entries.insert(address, it);
    }
    Entry& e = *it;
    touch(it, nowMs);
    if (e.blockedUntil > nowMs) {
        ++e.turnedAway;
        return false;
    }
    int kept = 0;
    for (int i = 0; i < e.count; ++i)
        if (nowMs - e.times[size_t(i)] < WindowMs) e.times[size_t(kept++)] = e.times[size_t(i)];
    e.count = kept;
    e.times[size_t(e.count++)] = nowMs; // a full count starts a block and empties it, so there is room
    if (e.count < Limit) return false;
    e.count = 0;
    e.blockedUntil = nowMs + WindowMs;
    e.turnedAway = 0;
    m_blocks.push_back({address, e.blockedUntil});
    return true;
}

void RefusedLogins::turnedAway(const QString& address, qint64 nowMs)
{
    const auto it = m_entries.constFind(address);
    if (it == m_entries.cend()) return;
    ++(*it)->turnedAway;
    touch(*it, nowMs);
}

bool RefusedLogins::clean(const QString& address, qint64 nowMs) const
{
    const auto it = m_entries.constFind(address);
    if (it == m_entries.cend()) return true;
    const Entry& e = **it;
    if (e.blockedUntil > nowMs) return false;
    for (int i = 0; i < e.count; ++i)
        if (nowMs - e.times[size_t(i)] < WindowMs) return false;
    return true;
}

bool RefusedLogins::tellRefusal(const QString& address, qint64 nowMs)
{
    const auto it = m_entries.constFind(address);
    if (it == m_entries.cend()) return true; // forgotten: nothing was told lately either
    Entry& e = **it;
    if (e.toldMs >= 0 && nowMs - e.toldMs < WindowMs) return false;
    e.toldMs = nowMs;
    return true;
}

void RefusedLogins::touch(Order::iterator it, qint64 nowMs)
{
    it->lastMs = std::max(it->lastMs, nowMs);
    m_order.splice(m_order.end(), m_order, it);
}

void RefusedLogins::forget(Order::iterator it)
{
    // a block forgotten before its end is told as ended now
    if (it->blockedUntil > 0 && it->turnedAway > 0) m_forgotten.push_back({it->address, it->turnedAway});
    m_entries.remove(it->address);
    m_order.erase(it);
}

// The addresses refused longest ago come first: those quiet for a minute
// (their refusals and their block are over) leave, and the first that is
// not stops the sweep, so each entry is looked at once when it leaves.
void RefusedLogins::sweep(qint64 nowMs)
{
    while (!m_order.empty()) {
        const Entry& e = m_order.front();
        if (nowMs - e.lastMs < WindowMs || e.blockedUntil > nowMs) break;
        forget(m_order.begin());
    }
}

std::vector<RefusedLogins::EndedBlock> RefusedLogins::takeEnded(qint64 nowMs)
{
    std::vector<EndedBlock> ended = std::exchange(m_forgotten, {});
    while (!m_blocks.empty() && m_blocks.front().until <= nowMs) {
        const Block b = std::move(m_blocks.front());
        m_blocks.pop_front();
        const auto it = m_entries.constFind(b.address);
        // a forgotten address told its own end; a block begun since is not over
        if (it == m_entries.cend() || (*it)->blockedUntil != b.until) continue;
        ended.push_back({b.address, std::exchange((*it)->turnedAway, 0)});
    }
    return ended;
}

} // namespace qr::broker
