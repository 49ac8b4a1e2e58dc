#pragma once
// Refused broker logins per peer address: an address that was refused five
// times within a minute is refused at once, without a password check, for
// the minute that follows, so a client guessing passwords neither learns
// anything nor keeps the password checks busy.
#include <QHash>
#include <QString>
#include <deque>

namespace qr::broker {

class RefusedLogins {
public:
    static constexpr int Limit = 5;
    static constexpr qint64 WindowMs = 60000;

    bool blocked(const QString& address, qint64 nowMs) const;
    // Counts one refusal; true when it starts a block. Refusals given while
    // the address is blocked do not count.
    bool refused(const QString& address, qint64 nowMs);

private:
    struct Entry {
        std::deque<qint64> times; // the refusals of the last minute
        qint64 blockedUntil = 0;
    };
    void sweep(qint64 nowMs);
    QHash<QString, Entry> m_entries;
};

} // namespace qr::broker
