#include "links/mqtt/AnswerFaultLog.h"

#include "platform/FileLog.h"

#include <utility>

namespace qr::mqtt {

namespace {
void madeAgainLine(const QString& broker)
{
    FileLog::write(QStringLiteral("Connection to MQTT Broker %1 made again").arg(broker));
}
} // namespace

void AnswerFaultLog::endRun(const QString& broker)
{
    if (m_upSinceMs >= 0) madeAgainLine(broker);
    m_upSinceMs = -1;
    if (m_repeats > 0)
        FileLog::write(QStringLiteral("MQTT Broker %1 sent %2 %3 more times; the connection was closed each time")
                           .arg(broker, m_kind)
                           .arg(m_repeats));
    m_kind.clear();
    m_repeats = 0;
}

void AnswerFaultLog::settle(const QString& broker, qint64 nowMs)
{
    if (m_upSinceMs >= 0 && nowMs - m_upSinceMs >= SettleMs) endRun(broker);
}

void AnswerFaultLog::fault(const QString& broker, const QString& what, qint64 nowMs)
{
    settle(broker, nowMs);
    m_byFault = true;
    if (what == m_kind) {
        ++m_repeats;
        return;
    }
    endRun(broker);
    FileLog::write(QStringLiteral("MQTT Broker sent %1; the connection is closed").arg(what));
    m_kind = what;
}

void AnswerFaultLog::madeAgain(const QString& broker, qint64 nowMs)
{
    if (m_kind.isEmpty()) return madeAgainLine(broker);
    m_upSinceMs = nowMs; // told if the run ends
}

void AnswerFaultLog::lost(const QString& broker, bool told, qint64 nowMs)
{
    settle(broker, nowMs);
    const bool byFault = std::exchange(m_byFault, false);
    if (m_upSinceMs >= 0) {
        if (byFault) {
            // made and lost again by the same fault: neither is told
            m_upSinceMs = -1;
            return;
        }
        endRun(broker); // lost for another cause: the connection was made, and the run is over
        told = true;
    }
    if (told) FileLog::write(QStringLiteral("Connection to MQTT Broker %1 lost").arg(broker));
}

void AnswerFaultLog::finish(const QString& broker)
{
    endRun(broker);
    m_byFault = false;
}

} // namespace qr::mqtt
