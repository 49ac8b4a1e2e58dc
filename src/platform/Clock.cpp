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
    // worked out once for each millisecond the clock shows.
    static thread_local qint64 lastMs = std::numeric_limits<qint64>::min();
    static thread_local double last = 0;
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    if (ms == lastMs) return last;
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    static const QDate epoch(1899, 12, 30);
    const qint64 days = epoch.daysTo(local.date());
    const double frac = local.time().msecsSinceStartOfDay() / 86400000.0;
    last = days >= 0 ? days + frac : days - frac;
    lastMs = ms;
    return last;
}

} // namespace qr
