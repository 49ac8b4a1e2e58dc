#include "alarms/ReleaseUnderWay.h"

#include "alarms/AlarmStateWriter.h"

#include "platform/FileLog.h"
#include "registry/VariableRegistry.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace qr {

namespace {

// The releases under way; their phases change on the windows' worker too.
std::mutex g_mutex;
std::vector<ReleaseUnderWay*> g_underWay;
// Raise rows waiting for a release row of their variable. A value crossing
// class after class while a release waits long raises one row each, so past
// this many they go on unheld: the rows are kept, their order not.
struct QueuedRow {
    VariableRegistry* registry;
    AlarmLogRow row;
};
std::vector<QueuedRow> g_held;
constexpr size_t MaxHeldRaises = 1000;
// Rows of releases whose state is in the file and whose row's send was
// dropped before it began: the end clears the windows' worker's waiting
// jobs, and with them the last hold on their release. The end's queue
// takes them like the rows still waiting.
std::vector<QueuedRow> g_dropped;

// the held rows of `id` (all of them for id < 0), under the list's mutex
std::vector<AlarmLogRow> takeHeld(VariableRegistry& registry, int id)
{
    std::vector<AlarmLogRow> rows;
    auto keep = std::stable_partition(g_held.begin(), g_held.end(), [&](const QueuedRow& h) {
        return h.registry != &registry || (id >= 0 && h.row.ID != id);
    });
    for (auto it = keep; it != g_held.end(); ++it) rows.push_back(std::move(it->row));
    g_held.erase(keep, g_held.end());
    return rows;
}

} // namespace

std::shared_ptr<ReleaseUnderWay> ReleaseUnderWay::begin(VariableRegistry& registry, const AlarmLogRow& row)
{
    std::shared_ptr<ReleaseUnderWay> way(new ReleaseUnderWay(registry, row));
    const std::lock_guard lock(g_mutex);
    g_underWay.push_back(way.get());
    return way;
}

ReleaseUnderWay::ReleaseUnderWay(VariableRegistry& registry, const AlarmLogRow& row) : m_registry(&registry), m_row(row) {}

ReleaseUnderWay::~ReleaseUnderWay()
{
    const std::lock_guard lock(g_mutex);
    if (m_phase == Phase::RowWaiting) g_dropped.push_back({m_registry, m_row});
    g_underWay.erase(std::remove(g_underWay.begin(), g_underWay.end(), this), g_underWay.end());
}

void ReleaseUnderWay::stateGoesAs(const AlarmStateWriter& writer, std::uint64_t posted)
{
    const std::lock_guard lock(g_mutex);
    m_writer = &writer;
    m_posted = posted;
}

void ReleaseUnderWay::stateStored()
{
    const std::lock_guard lock(g_mutex);
    if (m_phase == Phase::StateWaiting) m_phase = Phase::RowWaiting;
}

bool ReleaseUnderWay::claimSend()
{
    const std::lock_guard lock(g_mutex);
    if (m_phase == Phase::Done) return false;
    m_phase = Phase::Out;
    return true;
}

void ReleaseUnderWay::done()
{
    const std::lock_guard lock(g_mutex);
    m_phase = Phase::Done;
}

bool ReleaseUnderWay::underWay(int id)
{
    const std::lock_guard lock(g_mutex);
    return std::any_of(g_underWay.begin(), g_underWay.end(),
                       [id](const ReleaseUnderWay* w) { return w->m_row.ID == id && w->m_phase != Phase::Done; });
}

void ReleaseUnderWay::queueAtEnd(VariableRegistry& registry)
{
    std::vector<AlarmLogRow> queued, unsure;
    {
        const std::lock_guard lock(g_mutex);
        auto kept = std::stable_partition(g_dropped.begin(), g_dropped.end(),
                                          [&](const QueuedRow& d) { return d.registry != &registry; });
        for (auto it = kept; it != g_dropped.end(); ++it) queued.push_back(std::move(it->row));
        g_dropped.erase(kept, g_dropped.end());
        for (ReleaseUnderWay* w : g_underWay) {
            if (w->m_registry != &registry) continue;
            // stored by now, though the main thread was not told yet
            const bool stored = w->m_phase == Phase::RowWaiting
                                || (w->m_phase == Phase::StateWaiting && w->m_writer && w->m_writer->stored(w->m_posted));
            if (stored) {
                w->m_phase = Phase::Done;
                queued.push_back(w->m_row);
            } else if (w->m_phase == Phase::Out) {
                unsure.push_back(w->m_row);
            }
        }
    }
    for (AlarmLogRow& row : queued) {
        FileLog::write(QStringLiteral("Release row queued: the program ends"));
        registry.AlarmQueue.append(std::move(row));
    }
    // the raises that waited for them come after them, also for a release
    // whose state never reached the file: the alarm was raised all the same
    std::vector<AlarmLogRow> held;
    {
        const std::lock_guard lock(g_mutex);
        held = takeHeld(registry, -1);
    }
    for (AlarmLogRow& row : held) registry.AlarmQueue.append(std::move(row));
    // a row sent again at the next start might be stored twice: the server
    // may have stored it before the end cut its answer
    for (const AlarmLogRow& row : unsure)
        FileLog::write(QStringLiteral("Release row of variable %1 not answered, not known to be stored: the program ends")
                           .arg(row.ID));
}

bool ReleaseUnderWay::holdRaise(VariableRegistry& registry, AlarmLogRow& row)
{
    const std::lock_guard lock(g_mutex);
    const bool waits =
        std::any_of(g_underWay.begin(), g_underWay.end(),
                    [&](const ReleaseUnderWay* w) {
                        return w->m_registry == &registry && w->m_row.ID == row.ID && w->m_phase != Phase::Done;
                    })
        || std::any_of(g_held.begin(), g_held.end(),
                       [&](const QueuedRow& h) { return h.registry == &registry && h.row.ID == row.ID; });
    if (!waits || g_held.size() >= MaxHeldRaises) return false;
    g_held.push_back({&registry, std::move(row)});
    return true;
}

void ReleaseUnderWay::passHeld(VariableRegistry& registry, int id)
{
    std::vector<AlarmLogRow> held;
    {
        const std::lock_guard lock(g_mutex);
        held = takeHeld(registry, id);
    }
    for (AlarmLogRow& row : held) registry.AlarmQueue.append(std::move(row));
}

} // namespace qr
