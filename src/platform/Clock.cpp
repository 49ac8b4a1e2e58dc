#include "platform/Clock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <chrono>
#include <limits>

namespace qr {

namespace {
Clock* g_installed = nullptr;
}

Clock& Clock::instance()
{
    static SystemClock system;
    return g_installed ? *g_installed : system;
}

void Clock::install(Clock* clock) { g_installed = clock; }

qint64 SystemClock::monotonicMs() const
{
    static QElapsedTimer started = [] { QElapsedTimer t; t.start(); return t; }();
    return started.elapsed() + 1000;
}

qint64 SystemClock::tickCountMs() const
{
    // the system's monotonic clock counts from its start, and survives the program
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double SystemClock::now() const
{
    // Reading the local time zone costs far more than reading the clock, and
    // a tick asks for the moment thousands of times: the local date-time is
    // worked out once for each millisecond the clock shows, and the zone's
    // offset once for each second (the zone changes its offset only at a
    // whole second).
    static thread_local qint64 lastMs = std::numeric_limits<qint64>::min();
    static thread_local double last = 0;
    static thread_local qint64 offsetSecond = std::numeric_limits<qint64>::min();
    static thread_local qint64 offsetMs = 0;
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    if (ms == lastMs) return last;
    const qint64 second = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    if (second != offsetSecond) {
        offsetMs = qint64(QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).offsetFromUtc()) * 1000;
        offsetSecond = second;
    }
    const qint64 local = ms + offsetMs;
    constexpr qint64 DayMs = 86400000;
    const qint64 unixDays = local >= 0 ? local / DayMs : -((-local + DayMs - 1) / DayMs);
    const qint64 days = unixDays + 25569; // 1899-12-30 to 1970-01-01
    const double frac = double(local - unixDays * DayMs) / 86400000.0;
    last = days >= 0 ? days + frac : days - frac;
    lastMs = ms;
    return last;
}

} // namespace qr
