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
    if (blocked(address, nowMs)) return false;
    if (m_entries.size() > SweepAbove) sweep(nowMs);
    Entry& e = m_entries[address];
    while (!e.times.empty() && nowMs - e.times.front() >= WindowMs) e.times.pop_front();
    e.times.push_back(nowMs);
    if (int(e.times.size()) < Limit) return false;
    e.times.clear();
    e.blockedUntil = nowMs + WindowMs;
    return true;
}

void RefusedLogins::sweep(qint64 nowMs)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        const bool stale = it->blockedUntil <= nowMs && (it->times.empty() || nowMs - it->times.back() >= WindowMs);
        it = stale ? m_entries.erase(it) : std::next(it);
    }
}

} // namespace qr::broker
