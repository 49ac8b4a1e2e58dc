/*
 * Keeps a process-wide list of alarm releases in progress, each with its registry and log row, so
 * the main thread and a worker can read and change their phases under one mutex. begin registers
 * an object, and its destructor removes it again. stateGoesAs records the state writer and post
 * number, stateStored moves a StateWaiting release on to RowWaiting, claimSend marks it Out unless
 * it is Done, and done closes it. underWay tells whether a variable ID still has an open release.
 * At program end, queueAtEnd moves rows known to be stored to the registry's AlarmQueue and logs
 * rows that were sent but never answered.
 */
#include "alarms/logwindow/ReleaseUnderWay.h"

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
    // Erase-remove drops every entry equal to this, so underWay and queueAtEnd never read a
    // pointer to a destroyed object.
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
    // A release that queueAtEnd already closed and queued is not sent a second time.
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
    // The rows are appended and logged only after the lock is released, so the registry's queue
    // and the file log are never touched while g_mutex is held.
    for (AlarmLogRow& row : queued) {
        FileLog::write(QStringLiteral("Release row queued: the program ends"));
        registry.AlarmQueue.append(std::move(row));
    }
    // a row sent again at the next start might be stored twice: the server
    // may have stored it before the end cut its answer
    for (const AlarmLogRow& row : unsure)
        FileLog::write(QStringLiteral("Release row of variable %1 not answered, not known to be stored: the program ends")
                           .arg(row.ID));
}

} // namespace qr
