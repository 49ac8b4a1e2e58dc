#include "platform/Clock.h"

#include <QDateTime>
#include <QElapsedTimer>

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

double SystemClock::now() const
{
    const QDateTime local = QDateTime::currentDateTime();
    static const QDate epoch(1899, 12, 30);
    const qint64 days = epoch.daysTo(local.date());
    const double frac = local.time().msecsSinceStartOfDay() / 86400000.0;
    return days >= 0 ? days + frac : days - frac;
}

} // namespace qr
