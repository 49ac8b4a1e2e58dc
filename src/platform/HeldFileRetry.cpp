#include "platform/HeldFileRetry.h"

namespace qr {

bool HeldFileRetry::stored()
{
    const bool ended = m_outage;
    m_pause.succeeded();
    m_outage = false;
    m_quick.reset();
    m_due.reset();
    return ended;
}

bool HeldFileRetry::failed(bool last)
{
    if (!m_outage && !last && !m_quick.inVain()) {
        // most likely a brief write of the program's own: no outage yet
        m_due = Clock::now() + std::chrono::milliseconds(LockTries::QuickPauseMs);
        return false;
    }
    const bool begins = !m_outage;
    m_outage = true;
    m_due = Clock::now() + std::chrono::milliseconds(m_pause.failed());
    return begins;
}

} // namespace qr
