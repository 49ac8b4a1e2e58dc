#pragma once
// Refused broker logins per peer address: an address that was refused five
// times within a minute is refused at once, without a password check, for
// the minute that follows, so a client guessing passwords neither learns
// anything nor keeps the password checks busy. A connection the broker
// closes before a login counts as a refusal too. What a blocked address
// still sends is only counted, and told once when its block ends.
#include <QHash>
#include <QSet>
#include <QString>
#include <deque>
#include <vector>

namespace qr::broker {

class RefusedLogins {
public:
    static constexpr int Limit = 5;
    static constexpr qint64 WindowMs = 60000;

    bool blocked(const QString& address, qint64 nowMs) const;
    // Counts one refusal; true when it starts a block. Refusals given while
    // the address is blocked do not count toward the next block: they are
    // counted as turned away (turnedAway).
    bool refused(const QString& address, qint64 nowMs);
    // One connection of a blocked address answered or closed without a word.
    void turnedAway(const QString& address);

    struct EndedBlock {
        QString address;
        int turnedAway = 0; // connections closed while it was blocked
    };
    // The blocks that ended by now, each once.
    std::vector<EndedBlock> takeEnded(qint64 nowMs);

private:
    struct Entry {
        std::deque<qint64> times; // the refusals of the last minute
        qint64 blockedUntil = 0;
        int turnedAway = 0;
    };
    void sweep(qint64 nowMs);
    QHash<QString, Entry> m_entries;
    QSet<QString> m_blocked; // addresses whose block was not taken as ended yet
};

} // namespace qr::broker
