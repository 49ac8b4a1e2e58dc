#pragma once
// What the file log tells of the broker's malformed answers. A broker that
// sends a malformed packet usually sends it again at every reconnection
// (every five seconds), and one with more than one fault may send them in
// turn: each kind is logged the first time it comes in a run of faults,
// its repeats are only counted, and the counts are told once the faults
// change: a kind not seen in the run yet, a connection lost for another
// cause, or a connection that stayed up for SettleMs (the last two end the
// run). While faults repeat, the connection made again and lost again at
// each reconnection is not told either; a connection made again is told
// when the counts are.
// A broker that accepts the connection and closes it right away (another
// client took over the same client id, say) does the same at every
// reconnection: such a loss is a kind of its own, told in the same way.
#include <QString>

#include <vector>

namespace qr::mqtt {

class AnswerFaultLog {
public:
    static constexpr qint64 SettleMs = 60000;
    // A connection lost within this time of its CONNACK was dropped by the broker.
    static constexpr qint64 QuickLossMs = 10000;

    // A malformed answer that closes the connection (what: "a truncated CONNACK").
    void fault(const QString& broker, const QString& what, qint64 nowMs);
    // A CONNACK accepted the connection (every time).
    void accepted(qint64 nowMs) { m_acceptedMs = nowMs; }
    // A CONNACK accepted the connection after it was lost.
    void madeAgain(const QString& broker, qint64 nowMs);
    // The connection was lost; told: whether a line is due (it was up and
    // told so).
    void lost(const QString& broker, bool told, qint64 nowMs);
    // A connection made again during a run of faults that stayed up for
    // SettleMs ends the run.
    void settle(const QString& broker, qint64 nowMs);
    // The client ends: the counts of a run under way are told.
    void finish(const QString& broker);

private:
    struct Kind {
        QString what;   // "a truncated CONNACK", or empty for a quick loss
        qint64 repeats; // not told yet
    };
    void tellCounts(const QString& broker);
    void endRun(const QString& broker);
    void count(const QString& broker, const QString& what, qint64 nowMs);

    // the kinds of this run in the order they came, each with its repeats
    // not told yet (a handful of kinds at most: the texts are the client's own)
    std::vector<Kind> m_kinds;
    qint64 m_acceptedMs = -1; // the last CONNACK that accepted the connection
    qint64 m_upSinceMs = -1; // a connection made again during the run, not told yet
    bool m_byFault = false;  // the loss to come is the fault's
};

} // namespace qr::mqtt
