#pragma once
// What the file log tells of the broker's malformed answers. A broker that
// sends a malformed packet usually sends it again at every reconnection
// (every five seconds): the first of a kind is logged, its repeats are only
// counted, and the count is told once the fault changes: another kind of
// fault, a connection lost for another cause, or a connection that stayed
// up for SettleMs. While the same fault repeats, the connection made again
// and lost again at each reconnection is not told either; a connection made
// again is told when the run of faults ends.
#include <QString>

namespace qr::mqtt {

class AnswerFaultLog {
public:
    static constexpr qint64 SettleMs = 60000;

    // A malformed answer that closes the connection (what: "a truncated CONNACK").
    void fault(const QString& broker, const QString& what, qint64 nowMs);
    // A CONNACK accepted the connection after it was lost.
    void madeAgain(const QString& broker, qint64 nowMs);
    // The connection was lost; told: whether a line is due (it was up and
    // told so).
    void lost(const QString& broker, bool told, qint64 nowMs);
    // A connection made again during a run of faults that stayed up for
    // SettleMs ends the run.
    void settle(const QString& broker, qint64 nowMs);
    // The client ends: the count of a run under way is told.
    void finish(const QString& broker);

private:
    void endRun(const QString& broker);

    QString m_kind;        // the fault that repeats; empty when none does
    qint64 m_repeats = 0;  // since it was logged
    qint64 m_upSinceMs = -1; // a connection made again during the run, not told yet
    bool m_byFault = false;  // the loss to come is the fault's
};

} // namespace qr::mqtt
