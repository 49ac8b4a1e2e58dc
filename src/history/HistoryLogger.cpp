/*
 * Runs each tick of the logger timer. Warm-up ticks only count in the timer's tag; each later
 * working tick runs the log schedules and then hands the writer what waits.
 */
#include "history/HistoryLogger.h"

#include "history/LogSchedulePass.h"
#include "platform/MarkedTimer.h"

namespace qr {

HistoryLogger::HistoryLogger(VariableRegistry& registry, const HistoryServerSettings& settings, const QString& spoolFile)
    : m_registry(registry), m_writer(registry, settings, spoolFile)
{
}

void HistoryLogger::tick(MarkedTimer& timer)
{
    if (!m_registry.ValuesProduced) return;
    if (timer.tag() == tag::Stopped) return;
    if (timer.tag() < 4) {
        timer.setTag(timer.tag() + 1);
        return;
    }
    // At tag 4 with the start interval, this tick only swaps in WorkingInterval, with the timer
    // disabled around the change.
    if (timer.interval() == StartInterval) {
        timer.setEnabled(false);
        timer.setInterval(WorkingInterval);
        timer.setEnabled(true);
        return;
    }
    RunLogSchedules(m_registry);
    flush();
}

void HistoryLogger::flush() { m_writer.pump(); }

} // namespace qr
