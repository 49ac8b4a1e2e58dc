#include "platform/MarkedTimer.h"

#include "platform/ExceptionGuard.h"

namespace qr {

MarkedTimer::MarkedTimer(const QString& name, int intervalMs, Kind kind, QObject* parent)
    : QObject(parent), m_interval(intervalMs), m_kind(kind)
{
    setObjectName(name);
    setTag(tag::Stopped);
    m_timer.setSingleShot(kind == Kind::Paced);
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &MarkedTimer::onTimeout);
}

void MarkedTimer::setInterval(int ms)
{
    m_interval = ms;
    m_timer.setInterval(ms);
}

void MarkedTimer::setEnabled(bool on)
{
    m_enabled = on;
    if (on) {
        if (!m_inHandler) m_timer.start(m_interval);
    } else {
        m_timer.stop();
    }
}

void MarkedTimer::fire()
{
    if (!m_handler) return;
    m_inHandler = true;
    guarded([this] { m_handler(); });
    m_inHandler = false;
    // A paced timer re-arms only after its handler has returned; a handler
    // that switched its own timer off and on again gets it running again.
    if (m_enabled && !m_timer.isActive()) m_timer.start(m_interval);
}

void MarkedTimer::onTimeout() { fire(); }

} // namespace qr
