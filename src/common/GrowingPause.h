#pragma once
// A growing pause after a failure: the first failure waits `firstMs`, each
// failure after it twice the pause before, up to `longestMs`; a success
// ends it, and the next failure starts again at `firstMs`. Times are the
// caller's monotonic milliseconds.
#include <QtGlobal>
#include <algorithm>

namespace qr {

class GrowingPause {
public:
    constexpr GrowingPause() = default; // no pause: given its figures later by assignment
    constexpr GrowingPause(qint64 firstMs, qint64 longestMs) : m_firstMs(firstMs), m_longestMs(longestMs) {}

    // A failure at nowMs: the pause grows; returns it.
    qint64 failed(qint64 nowMs = 0)
    {
        m_ms = m_ms == 0 ? m_firstMs : std::min(m_ms * 2, m_longestMs);
        m_retryAtMs = nowMs + m_ms;
        return m_ms;
    }
    void succeeded()
    {
        m_ms = 0;
        m_retryAtMs = 0;
    }
    // The pause now (0: no failure since the last success).
    qint64 ms() const { return m_ms; }
    // The pause still runs at nowMs.
    bool running(qint64 nowMs) const { return m_ms > 0 && nowMs < m_retryAtMs; }

private:
    qint64 m_firstMs = 0;
    qint64 m_longestMs = 0;
    qint64 m_ms = 0;
    qint64 m_retryAtMs = 0;
};

} // namespace qr
