/*
 * Keeps the fault counts of a run and decides which connection lines reach the file log. fault and
 * lost first call settle, which ends the run once a connection made again has stayed up SettleMs.
 * count logs a new kind once and afterwards only raises its repeats. tellCounts writes the pending
 * repeats and zeroes them, and endRun also forgets the kinds. m_byFault ties a fault to the loss
 * that follows it, so lost can tell a fault's own loss from one with another cause.
 */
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
    // A pending reconnection line goes out before the counts, so the log reads in the order things
    // happened.
    if (m_upSinceMs >= 0) madeAgainLine(broker);
    m_upSinceMs = -1;
    for (Kind& k : m_kinds) {
        if (k.repeats == 0) continue;
        const qint64 repeats = std::exchange(k.repeats, 0);
        if (k.what.isEmpty())
            FileLog::write(QStringLiteral("MQTT Broker %1 closed the connection right after accepting it %2 more times").arg(broker).arg(repeats));
        else
            FileLog::write(QStringLiteral("MQTT Broker %1 sent %2 %3 more times; the connection was closed each time")
                               .arg(broker, k.what)
                               .arg(repeats));
    }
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
    count(broker, what, nowMs);
}

void AnswerFaultLog::count(const QString& broker, const QString& what, qint64)
{
    // Marks the coming loss as this fault's, and clears the accept time so that the same loss is
    // not counted again as a quick loss.
    m_byFault = true;
    m_acceptedMs = -1;
    for (Kind& k : m_kinds)
        if (k.what == what) {
            ++k.repeats;
            return;
        }
    // A kind new to the run flushes the others' counts first; for example, faults A, A, B write "A
    // ... 1 more times" before B's first line.
    tellCounts(broker);
    if (what.isEmpty()) FileLog::write(QStringLiteral("MQTT Broker %1 closed the connection right after accepting it").arg(broker));
    else FileLog::write(QStringLiteral("MQTT Broker %1 sent %2; the connection is closed").arg(broker, what));
    m_kinds.push_back({what, 0});
}

void AnswerFaultLog::madeAgain(const QString& broker, qint64 nowMs)
{
    // Outside a run the reconnection is logged at once; during one it waits for the run to end or
    // for the counts to be told.
    if (m_kinds.empty()) return madeAgainLine(broker);
    m_upSinceMs = nowMs; // told if the run ends
}

void AnswerFaultLog::lost(const QString& broker, bool told, qint64 nowMs)
{
    settle(broker, nowMs);
    // a connection the broker closed right after accepting it, not for a fault of its answers
    if (!m_byFault && m_acceptedMs >= 0 && nowMs - m_acceptedMs < QuickLossMs) count(broker, QString(), nowMs);
    m_acceptedMs = -1;
    const bool byFault = std::exchange(m_byFault, false);
    if (m_upSinceMs >= 0) {
        // A connection made again and then lost to the same repeating fault is dropped silently,
        // so each reconnection of a looping broker adds no pair of lines.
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
    m_acceptedMs = -1;
}

} // namespace qr::mqtt
