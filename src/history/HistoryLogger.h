#pragma once
// The history logger: after the first values were produced it lets four ticks
// pass, then every 80 ms drains the queued taglog rows to the history server
// in queue order with one prepared statement. A flush removes only what it
// wrote; a server that is down leaves the queue as it is and is tried again
// with growing pauses, never on every tick. Scheduled logging is the history
// subsystem's own work and is not done here.
#include "common/HistoryServerSettings.h"
#include "registry/VariableRegistry.h"

#include <QString>
#include <functional>

namespace qr {

class MarkedTimer;

class HistoryLogger {
public:
    HistoryLogger(VariableRegistry& registry, const HistoryServerSettings& settings, const bool& historyServerReady);
    ~HistoryLogger();

    // Where a connection failure is shown (the banner); default: file log.
    void setBannerLine(std::function<void(const QString&)> show) { m_banner = std::move(show); }

    // TimerLogTimer: one tick of the logger timer.
    void tick(MarkedTimer& timer);
    // Writes what is queued; returns the number of rows written.
    int flush();

    static constexpr int MaxRowsPerFlush = 2000;

private:
    bool connect();

    VariableRegistry& m_registry;
    const HistoryServerSettings& m_settings;
    const bool& m_ready;
    std::function<void(const QString&)> m_banner;
    int m_ticksSeen = 0;
    qint64 m_retryAtMs = 0;
    int m_backoffMs = 0;
    bool m_warnedNonNumeric = false;
};

} // namespace qr
