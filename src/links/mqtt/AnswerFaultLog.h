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
#include <QString>

#include <utility>
#include <vector>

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
    // The client ends: the counts of a run under way are told.
    void finish(const QString& broker);

private:
    void tellCounts(const QString& broker);
    void endRun(const QString& broker);

    // the kinds of this run in the order they came, each with its repeats
    // not told yet (a handful of kinds at most: the texts are the client's own)
    std::vector<std::pair<QString, qint64>> m_kinds;
    qint64 m_upSinceMs = -1; // a connection made again during the run, not told yet
    bool m_byFault = false;  // the loss to come is the fault's
};

} // namespace qr::mqtt
