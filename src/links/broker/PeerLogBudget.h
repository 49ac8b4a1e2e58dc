#pragma once
// The file-log lines about connections that did not log in and tell nothing
// an operator must act on (closed before a login for a broken or unserved
// CONNECT, an unknown user name, silence; the end of a block; more refused
// logins of an address already told this minute). One address writes a few of them
// a minute before its block silences it; addresses that change faster than
// they are refused are bounded all together here: at most LinesPerMinute
// such lines a minute, the others are only counted by their kind, and the
// counts are told in one line when that minute is over.
// The lines that matter (a refused login of a known user, a block) have
// budgets of their own (LoginChecks): no flood of junk may crowd them out,
// and addresses that change at every try cannot grow the log with them.
#include <QString>
#include <vector>

namespace qr::broker {

class PeerLogBudget {
public:
    static constexpr int LinesPerMinute = 60;
    static constexpr qint64 MinuteMs = 60000;
    static constexpr int MaxKinds = 8; // counted each by its name; the last place counts the rest
    static constexpr int MaxKindLength = 100;

    explicit PeerLogBudget(int linesPerMinute = LinesPerMinute)
        : m_linesPerMinute(linesPerMinute)
    {
    }

    // Writes the line, or counts it under its kind (a short phrase such as
    // "a first packet that is not CONNECT") when this minute's lines are spent.
    void write(const QString& line, const QString& kind, qint64 nowMs);
    // Tells the count of a minute that is over.
    void tick(qint64 nowMs);
    // Whether a minute is being counted (false once tick told it).
    bool counting() const { return m_counting; }

private:
    struct Left {
        QString kind;
        qint64 count = 0;
    };
    int m_linesPerMinute;
    qint64 m_start = 0; // of the minute being counted
    bool m_counting = false;
    int m_written = 0;
    qint64 m_left = 0;         // lines left out in this minute
    std::vector<Left> m_kinds; // the same by kind, in the order first met
};

} // namespace qr::broker
