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

void AnswerFaultLog::tellCounts(const QString& broker)
{
    if (m_upSinceMs >= 0) madeAgainLine(broker);
    m_upSinceMs = -1;
    for (auto& [kind, repeats] : m_kinds)
        if (repeats > 0)
            FileLog::write(QStringLiteral("MQTT Broker %1 sent %2 %3 more times; the connection was closed each time")
                               .arg(broker, kind)
                               .arg(std::exchange(repeats, 0)));
}

void AnswerFaultLog::endRun(const QString& broker)
{
    tellCounts(broker);
    m_kinds.clear();
}

void AnswerFaultLog::settle(const QString& broker, qint64 nowMs)
{
    if (m_upSinceMs >= 0 && nowMs - m_upSinceMs >= SettleMs) endRun(broker);
}

void AnswerFaultLog::fault(const QString& broker, const QString& what, qint64 nowMs)
{
    settle(broker, nowMs);
    m_byFault = true;
    for (auto& [kind, repeats] : m_kinds)
        if (kind == what) {
            ++repeats;
            return;
        }
    tellCounts(broker);
    FileLog::write(QStringLiteral("MQTT Broker sent %1; the connection is closed").arg(what));
    m_kinds.emplace_back(what, 0);
}

void AnswerFaultLog::madeAgain(const QString& broker, qint64 nowMs)
{
    if (m_kinds.empty()) return madeAgainLine(broker);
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
