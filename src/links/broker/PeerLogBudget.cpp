#include "links/broker/PeerLogBudget.h"

#include "platform/FileLog.h"

namespace qr::broker {

void PeerLogBudget::tick(qint64 nowMs)
{
    if (!m_counting || nowMs - m_start < MinuteMs) return;
    if (m_left > 0)
        FileLog::write(QStringLiteral("MQTT Broker logged %1 lines about connections that did not log in within a minute and left out %2 more")
                           .arg(m_written)
                           .arg(m_left));
    m_counting = false;
    m_written = 0;
    m_left = 0;
}

void PeerLogBudget::write(const QString& line, qint64 nowMs)
{
    tick(nowMs);
    if (!m_counting) {
        m_counting = true;
        m_start = nowMs;
    }
    if (m_written < LinesPerMinute) {
        ++m_written;
        FileLog::write(line);
    } else {
        ++m_left;
    }
}

} // namespace qr::broker
