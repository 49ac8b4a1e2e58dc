#pragma once
// The history logger (TimerLog). Its warm-up lives in the timer's Tag, so
// every start of the timer (Tag 0) starts it again: ticks count only while
// values are produced, the first four only count, the fifth switches the
// timer from 15 s to 80 ms, and every later tick is a working tick: the
// schedule pass over LogSchedules, then the flush of the queued history
// rows, which the writer does on its own thread. The flush does not wait
// for the timer: whatever found the server at start-up, and whether or not
// a variable is logged, rows that wait (values, alarms, events) are sent
// by the writer, which retries a server that is down with its pauses; the
// program calls flush() on a short timer of its own.
#include "common/HistoryServerSettings.h"
#include "history/HistoryWriter.h"
#include "registry/VariableRegistry.h"

#include <QString>
#include <functional>

namespace qr {

class MarkedTimer;

class HistoryLogger {
public:
    // spoolFile: see HistoryWriter (empty: rows queued at the end are not kept)
    HistoryLogger(VariableRegistry& registry, const HistoryServerSettings& settings, const QString& spoolFile = {});

    // Where a connection failure is shown (the banner); default: file log.
    void setBannerLine(std::function<void(const QString&)> show) { m_writer.setBannerLine(std::move(show)); }

    // TimerLogTimer: one tick of the logger timer.
    void tick(MarkedTimer& timer);
    // Hands the writer what waits: never waits on the server.
    void flush();

    HistoryWriter& writer() { return m_writer; }

    static constexpr int StartInterval = 15000;
    static constexpr int WorkingInterval = 80;

private:
    VariableRegistry& m_registry;
    HistoryWriter m_writer;
};

} // namespace qr
