#pragma once
// The file-log lines about peers that did not log in (connections closed
// before a login, refused logins, blocks begun and ended). One address
// writes a few of them a minute before its block silences it; addresses
// that change faster than they are refused are bounded all together here:
// at most LinesPerMinute such lines a minute, the others are only counted
// and the count is told in one line when that minute is over.
#include <QString>

namespace qr::broker {

class PeerLogBudget {
public:
    static constexpr int LinesPerMinute = 60;
    static constexpr qint64 MinuteMs = 60000;

    // Writes the line, or counts it when this minute's lines are spent.
    void write(const QString& line, qint64 nowMs);
    // Tells the count of a minute that is over.
    void tick(qint64 nowMs);

private:
    qint64 m_start = 0; // of the minute being counted
    bool m_counting = false;
    int m_written = 0;
    qint64 m_left = 0; // lines left out in this minute
};

} // namespace qr::broker
