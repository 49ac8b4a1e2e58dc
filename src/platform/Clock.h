#pragma once
// One injectable clock for the whole program: 64-bit monotonic milliseconds
// for intervals (never a wrapping 32-bit tick count) and the local date-time
// as a day count (whole part: days since 1899-12-30, fraction: time of day).
#include <QtGlobal>

namespace qr {

class Clock {
public:
    virtual ~Clock() = default;
    virtual qint64 monotonicMs() const = 0;
    virtual double now() const = 0;
    // Milliseconds since the system started (the platform's tick count), for
    // the few instants that are stored and compared again after a program
    // restart. Moves with monotonicMs.
    virtual qint64 tickCountMs() const { return monotonicMs(); }

    // The clock every subsystem reads; tests install a ManualClock.
    static Clock& instance();
    static void install(Clock* clock); // nullptr restores the system clock
};

class SystemClock : public Clock {
public:
    qint64 monotonicMs() const override;
    double now() const override;
    qint64 tickCountMs() const override;
};

// A clock that moves only when told to.
class ManualClock : public Clock {
public:
    qint64 monotonicMs() const override { return m_ms; }
    double now() const override { return m_now; }
    void advanceMs(qint64 ms) { m_ms += ms; m_now += double(ms) / 86400000.0; }
    void setNow(double dayCount) { m_now = dayCount; }

private:
    qint64 m_ms = 1000;
    double m_now = 46000.5;
};

} // namespace qr
