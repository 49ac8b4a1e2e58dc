#pragma once
// Refused broker logins per peer address: an address that was refused five
// times within a minute is refused at once, without a password check, for
// the minute that follows, so a client guessing passwords neither learns
// anything nor keeps the password checks busy. A connection the broker
// closes before a login counts as a refusal too. What a blocked address
// still sends is only counted, and told once when its block ends.
//
// Addresses may change faster than they are refused (a range of loopback
// addresses, the many addresses of one IPv6 network), so the table is
// bounded: it holds at most MaxAddresses, ordered by the last time each was
// heard of (a refusal, or a connection of a blocked address turned away, so
// that an address that keeps knocking while blocked is not the one forgotten);
// those quiet for a minute leave it as the next refusal comes, and past the
// bound the one heard of longest ago is forgotten. One refusal costs the
// same whatever the table holds.
#include <QHash>
#include <QString>
#include <array>
#include <deque>
#include <list>
#include <vector>

namespace qr::broker {

class RefusedLogins {
public:
    static constexpr int Limit = 5;
    static constexpr qint64 WindowMs = 60000;
    static constexpr int MaxAddresses = 4096;

    bool blocked(const QString& address, qint64 nowMs) const;
    // Counts one refusal; true when it starts a block. Refusals given while
    // the address is blocked do not count toward the next block: they are
    // counted as turned away (turnedAway).
    bool refused(const QString& address, qint64 nowMs);
    // One connection of a blocked address answered or closed without a word.
    void turnedAway(const QString& address, qint64 nowMs);
    // Neither blocked nor refused within the last minute.
    bool clean(const QString& address, qint64 nowMs) const;
    // Whether a line about a refused login of this address is due: true at
    // most once a minute per address (and then counts as told).
    bool tellRefusal(const QString& address, qint64 nowMs);

    struct EndedBlock {
        QString address;
        int turnedAway = 0; // connections closed while it was blocked
    };
    // The blocks that ended by now, each once, with those whose address was
    // forgotten before (they turned away connections).
    std::vector<EndedBlock> takeEnded(qint64 nowMs);

    // How many addresses the table holds.
    int size() const { return int(m_entries.size()); }

private:
    struct Entry {
        QString address;
        std::array<qint64, Limit> times{}; // the refusals of the last minute, oldest first
        int count = 0;                     // of times
        qint64 lastMs = 0;                 // the last refusal or connection turned away
        qint64 toldMs = -1;                // the last line told about a refused login (tellRefusal)
        qint64 blockedUntil = 0;
        int turnedAway = 0;
    };
    using Order = std::list<Entry>;

    void touch(Order::iterator it, qint64 nowMs);
    void forget(Order::iterator it);
    void sweep(qint64 nowMs);

    Order m_order; // least recently heard of first
    QHash<QString, Order::iterator> m_entries;
    // the blocks not taken as ended yet, in the order they end
    struct Block {
        QString address;
        qint64 until = 0;
    };
    std::deque<Block> m_blocks;
    std::vector<EndedBlock> m_forgotten; // blocked addresses forgotten with connections turned away
};

} // namespace qr::broker
