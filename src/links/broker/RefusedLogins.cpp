#include "links/broker/RefusedLogins.h"

namespace qr::broker {

namespace {
// Above this many addresses the ones that no longer matter are dropped.
constexpr int SweepAbove = 1024;
} // namespace

bool RefusedLogins::blocked(const QString& address, qint64 nowMs) const
{
    const auto it = m_entries.constFind(address);
    return it != m_entries.cend() && it->blockedUntil > nowMs;
}

bool RefusedLogins::refused(const QString& address, qint64 nowMs)
{
    if (blocked(address, nowMs)) {
        turnedAway(address);
        return false;
    }
    if (m_entries.size() > SweepAbove) sweep(nowMs);
    Entry& e = m_entries[address];
    while (!e.times.empty() && nowMs - e.times.front() >= WindowMs) e.times.pop_front();
    e.times.push_back(nowMs);
    if (int(e.times.size()) < Limit) return false;
    e.times.clear();
    e.blockedUntil = nowMs + WindowMs;
    e.turnedAway = 0;
    m_blocked.insert(address);
    return true;
}

void RefusedLogins::turnedAway(const QString& address)
{
    const auto it = m_entries.find(address);
    if (it != m_entries.end()) ++it->turnedAway;
}

std::vector<RefusedLogins::EndedBlock> RefusedLogins::takeEnded(qint64 nowMs)
{
    std::vector<EndedBlock> ended;
    for (auto it = m_blocked.begin(); it != m_blocked.end();) {
        const auto e = m_entries.find(*it);
        if (e != m_entries.end() && e->blockedUntil > nowMs) {
            ++it;
            continue;
        }
        if (e != m_entries.end()) ended.push_back({*it, std::exchange(e->turnedAway, 0)});
        it = m_blocked.erase(it);
    }
    return ended;
}

void RefusedLogins::sweep(qint64 nowMs)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        const bool stale = it->blockedUntil <= nowMs && (it->times.empty() || nowMs - it->times.back() >= WindowMs) &&
                           !m_blocked.contains(it.key());
        it = stale ? m_entries.erase(it) : std::next(it);
    }
}

} // namespace qr::broker
