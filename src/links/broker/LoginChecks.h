#pragma once
// The password checks of the broker's logins. A check derives a key from the
// password a hundred thousand times over, far too long for the main thread,
// so it runs on a worker: at most MaxRunning at once, the others wait in the
// order their CONNECTs came. The verdict comes back on the main thread.
// A peer address refused too often (RefusedLogins) is answered at once
// without a check, also when its request was already waiting, and so is a
// password that passed its check before in this run (LoginCache).
// Waiting requests hold passwords of up to 64 KiB each, so what waits is
// bounded in bytes and in number, and a request whose session leaves is
// dropped at once. A user's first request from an address refused for
// nothing lately waits ahead of the others: a crowd of guesses at one name
// holds up the logins of the other users by one check at most, and when
// what waits is full such a request takes the place of the newest other.
// A request always meets its user's row as it stands (UserTable), and one
// that names the user and password of a check still running waits for that
// check's verdict instead of paying the same key derivation again: a wave of
// logins of one user costs one derivation.
#include "links/broker/LoginCache.h"
#include "links/broker/PeerLogBudget.h"
#include "links/broker/RefusedLogins.h"
#include "platform/TagUserLogin.h"

#include <QHash>
#include <QObject>
#include <QThreadPool>
#include <QSet>
#include <functional>
#include <list>
#include <optional>
#include <vector>

namespace qr::broker {

class UserTable;

struct LoginRequest {
    quint64 serial = 0; // the session that waits
    QString address;    // its peer address
    TagUserRow row;     // the user it names (found)
    QString password;
    QString refusedAgainst; // the stored text a check of the same password refused
};

struct LoginVerdict {
    quint64 serial = 0;
    QString address;
    TagUserRow row;
    bool accepted = false;
    bool blocked = false; // refused without a check
    bool busy = false;    // not checked: what waits for a check is full
    QString rehash;       // the hash to store in place of a plain-text password
};

class LoginChecks : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxRunning = 4;
    static constexpr int MaxWaiting = 10000;
    static constexpr qint64 MaxWaitingBytes = 16 * 1024 * 1024;
    // The lines a minute about refused logins of one user from addresses
    // not told yet, and about blocks begun (each outside the junk's budget).
    static constexpr int RefusalLinesPerUser = 10;
    static constexpr int BlockLinesPerMinute = PeerLogBudget::LinesPerMinute;

    explicit LoginChecks(QObject* parent = nullptr);
    ~LoginChecks() override;

    // Where the verdicts of queued checks go (on this object's thread).
    void setDone(std::function<void(const LoginVerdict&)> done) { m_done = std::move(done); }
    // Whether the session of a waiting request still wants its verdict; a
    // request whose session left is dropped unchecked.
    void setWanted(std::function<bool(quint64 serial)> wanted) { m_wanted = std::move(wanted); }
    // Where a waiting request finds its user's row as it stands now.
    void setUsers(const UserTable* users) { m_users = users; }

    // The bytes that waiting requests may hold together (MaxWaitingBytes).
    void setMaxWaitingBytes(qint64 bytes) { m_maxBytes = bytes; }
    // The check run off the main thread (the stored hash's own; tests may
    // put a slower one in its place before any login arrives).
    using PasswordChecker = std::function<PasswordCheck(const QString& password, const QString& stored)>;
    void setPasswordChecker(PasswordChecker check) { m_check = std::move(check); }

    // The verdict at once when none needs a check (busy when what waits is
    // full), otherwise nothing: the request is queued and its verdict goes to
    // done (so do those of requests it pushed out).
    std::optional<LoginVerdict> submit(LoginRequest request);
    // The session of a request left before its verdict: a request that still
    // waits is dropped, and counts toward its address's limit, as a refused
    // login does. False when its check runs already (its verdict counts).
    bool left(quint64 serial, const QString& address);
    // Drops a request that still waits, uncounted (its session was closed
    // and counted otherwise).
    void drop(quint64 serial);
    // A refusal that needed no check (an unknown user, a protocol level or
    // client identifier not served) counts as well; true when it starts a block.
    bool refused(const QString& address);
    // The line about a refused login of a user that exists (kind names the
    // user): once a minute per address, more of the same address within that
    // minute pass through the budget of the other lines. Junk and guesses at
    // other users cannot crowd it out: each user has a budget of its own, so
    // that addresses changing at every guess grow the log by RefusalLinesPerUser
    // lines a minute and a count, not by a line a guess.
    void logRefusedLogin(const QString& address, const QString& line, const QString& kind);
    bool blocked(const QString& address) const;
    // A connection of a blocked address closed without a word; how many were
    // is logged once its block ends (logEndedBlocks).
    void turnedAway(const QString& address);
    // One line for each block that ended since the last call, and the count
    // of the lines about peers left out of a minute that is over.
    void logEndedBlocks();
    // A line about a peer that did not log in, of a kind an operator need
    // not act on: all addresses together write a bounded number of them a
    // minute, the rest counted by kind (PeerLogBudget).
    void logPeer(const QString& line, const QString& kind);
    // How many addresses the table of refusals holds.
    int refusedAddresses() const { return m_refused.size(); }
    // Drops the waiting requests (the running ones end and are answered).
    void clear();

    int running() const { return m_running; }
    int waiting() const;
    // The bytes the waiting requests hold.
    qint64 waitingBytes() const { return m_bytes; }
    // How many full password checks ran.
    qint64 checksRun() const { return m_checksRun; }

private:
    using Queue = std::list<LoginRequest>;
    struct Place {
        Queue* queue = nullptr;
        Queue::iterator at;
    };

    std::optional<LoginVerdict> answerAtOnce(const LoginRequest& r);
    void pump();
    void checked(const LoginRequest& r, const PasswordCheck& c);
    void enqueue(LoginRequest request, bool first, bool front = false);
    LoginRequest dequeue(Queue& queue, Queue::iterator at);
    void released(const LoginRequest& r); // a request answered or dropped
    static qint64 bytesOf(const LoginRequest& r);
    bool full(qint64 more) const;

    // a user's row and a password: what one check decides
    using CheckKey = std::pair<qint64, QString>;
    static CheckKey keyOf(const LoginRequest& r) { return {r.row.rowid, r.password.trimmed()}; }

    QThreadPool m_pool;
    Queue m_first;   // a user's first request from an address refused for nothing lately
    Queue m_waiting; // the others, in the order they came
    QHash<quint64, Place> m_queued; // both queues by serial
    qint64 m_bytes = 0;             // that they hold
    qint64 m_maxBytes = MaxWaitingBytes;
    QHash<qint64, int> m_ofUser; // requests waiting, parked or checked, by their user's row
    // by the running check they wait for; they need no password of their
    // own (the check's key holds it) and keep none while parked
    QHash<CheckKey, std::vector<LoginRequest>> m_parked;
    QSet<quint64> m_parkedSerials;
    const UserTable* m_users = nullptr;
    int m_running = 0;
    qint64 m_checksRun = 0;
    bool m_pumping = false;
    RefusedLogins m_refused;
    PeerLogBudget m_peerLog;                     // junk
    PeerLogBudget m_blockLog{BlockLinesPerMinute}; // blocks begun
    QHash<QString, PeerLogBudget> m_refusalLog;  // refused logins by the user they name
    LoginCache m_cache;
    std::function<void(const LoginVerdict&)> m_done;
    std::function<bool(quint64)> m_wanted;
    PasswordChecker m_check = [](const QString& password, const QString& stored) { return checkPassword(password, stored, true); };
};

} // namespace qr::broker
