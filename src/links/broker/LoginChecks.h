#pragma once
// The password checks of the broker's logins. A check derives a key from the
// password a hundred thousand times over, far too long for the main thread,
// so it runs on a worker: at most MaxRunning at once, the others wait in the
// order their CONNECTs came. The verdict comes back on the main thread.
// A peer address refused too often (RefusedLogins) is answered at once
// without a check, also when its request was already waiting, and so is a
// password that passed its check before in this run (LoginCache).
#include "links/broker/LoginCache.h"
#include "links/broker/RefusedLogins.h"
#include "platform/TagUserLogin.h"

#include <QObject>
#include <QThreadPool>
#include <deque>
#include <functional>
#include <optional>

namespace qr::broker {

struct LoginRequest {
    quint64 serial = 0; // the session that waits
    QString address;    // its peer address
    TagUserRow row;     // the user it names (found)
    QString password;
};

struct LoginVerdict {
    quint64 serial = 0;
    QString address;
    TagUserRow row;
    bool accepted = false;
    bool blocked = false; // refused without a check
    QString rehash;       // the hash to store in place of a plain-text password
};

class LoginChecks : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxRunning = 4;

    explicit LoginChecks(QObject* parent = nullptr);
    ~LoginChecks() override;

    // Where the verdicts of queued checks go (on this object's thread).
    void setDone(std::function<void(const LoginVerdict&)> done) { m_done = std::move(done); }
    // Whether the session of a waiting request still wants its verdict; a
    // request whose session left is dropped unchecked.
    void setWanted(std::function<bool(quint64 serial)> wanted) { m_wanted = std::move(wanted); }

    // The verdict at once when none needs a check, otherwise nothing: the
    // request is queued and its verdict goes to done.
    std::optional<LoginVerdict> submit(LoginRequest request);
    // A refusal that needed no check (an unknown user) counts as well; true
    // when it starts a block.
    bool refused(const QString& address);
    bool blocked(const QString& address) const;
    // Drops the waiting requests (the running ones end and are answered).
    void clear() { m_waiting.clear(); }

    int running() const { return m_running; }
    int waiting() const { return int(m_waiting.size()); }
    // How many full password checks ran.
    qint64 checksRun() const { return m_checksRun; }

private:
    std::optional<LoginVerdict> answerAtOnce(const LoginRequest& r);
    void pump();
    void checked(const LoginRequest& r, const PasswordCheck& c);

    QThreadPool m_pool;
    std::deque<LoginRequest> m_waiting;
    int m_running = 0;
    qint64 m_checksRun = 0;
    bool m_pumping = false;
    RefusedLogins m_refused;
    LoginCache m_cache;
    std::function<void(const LoginVerdict&)> m_done;
    std::function<bool(quint64)> m_wanted;
};

} // namespace qr::broker
