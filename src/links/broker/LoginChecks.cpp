#include "links/broker/LoginChecks.h"

#include "links/broker/UserTable.h"
#include "platform/Clock.h"
#include "platform/FileLog.h"

namespace qr::broker {

namespace {
// Waiting requests answered without a check in one turn of the event loop.
constexpr int AnswersPerTurn = 16;

LoginVerdict verdictFor(const LoginRequest& r, bool accepted)
{
    return {r.serial, r.address, r.row, accepted, false, {}};
}
} // namespace

LoginChecks::LoginChecks(QObject* parent)
    : QObject(parent)
{
    m_pool.setMaxThreadCount(MaxRunning);
}

LoginChecks::~LoginChecks()
{
    clear();
    // a running check posts its verdict to this object; it must not outlive it
    m_pool.waitForDone();
}

void LoginChecks::clear()
{
    m_waiting.clear();
    m_parked.clear();
}

int LoginChecks::waiting() const
{
    qsizetype n = qsizetype(m_waiting.size());
    for (const std::vector<LoginRequest>& p : m_parked) n += qsizetype(p.size());
    return int(n);
}

bool LoginChecks::blocked(const QString& address) const
{
    return m_refused.blocked(address, Clock::instance().monotonicMs());
}

bool LoginChecks::refused(const QString& address)
{
    if (!m_refused.refused(address, Clock::instance().monotonicMs())) return false;
    logPeer(QStringLiteral("MQTT Broker refuses logins from %1 for a minute: %2 refused logins within a minute")
                .arg(address)
                .arg(RefusedLogins::Limit));
    return true;
}

void LoginChecks::turnedAway(const QString& address)
{
    m_refused.turnedAway(address, Clock::instance().monotonicMs());
}

void LoginChecks::logPeer(const QString& line)
{
    m_peerLog.write(line, Clock::instance().monotonicMs());
}

void LoginChecks::logEndedBlocks()
{
    const qint64 now = Clock::instance().monotonicMs();
    for (const RefusedLogins::EndedBlock& b : m_refused.takeEnded(now))
        if (b.turnedAway > 0)
            logPeer(QStringLiteral("MQTT Broker takes logins from %1 again: %2 connections turned away while it was refused")
                        .arg(b.address)
                        .arg(b.turnedAway));
    m_peerLog.tick(now);
}

std::optional<LoginVerdict> LoginChecks::answerAtOnce(const LoginRequest& r)
{
    if (blocked(r.address)) {
        LoginVerdict v = verdictFor(r, false);
        v.blocked = true;
        return v;
    }
    if (!r.row.found || (!r.refusedAgainst.isNull() && r.refusedAgainst == r.row.stored)) {
        // the user is gone, or a check of this password against this row said no
        refused(r.address);
        return verdictFor(r, false);
    }
    if (m_cache.holds(r.row, r.password.trimmed())) return verdictFor(r, true);
    return std::nullopt;
}

std::optional<LoginVerdict> LoginChecks::submit(LoginRequest request)
{
    if (std::optional<LoginVerdict> v = answerAtOnce(request)) return v;
    m_waiting.push_back(std::move(request));
    pump();
    return std::nullopt;
}

void LoginChecks::pump()
{
    if (m_pumping) return;
    m_pumping = true;
    int answered = 0;
    while (m_running < MaxRunning && !m_waiting.empty()) {
        if (answered == AnswersPerTurn) {
            // the rest in a later turn of the event loop, so that a long queue
            // of answers does not hold the main thread
            QMetaObject::invokeMethod(this, [this] { pump(); }, Qt::QueuedConnection);
            break;
        }
        LoginRequest r = std::move(m_waiting.front());
        m_waiting.pop_front();
        if (m_wanted && !m_wanted(r.serial)) continue;
        // the row read at the CONNECT may have been re-hashed since
        if (m_users) r.row = m_users->row(r.row.rowid);
        if (std::optional<LoginVerdict> v = answerAtOnce(r)) {
            ++answered;
            if (m_done) m_done(*v);
            continue;
        }
        const CheckKey key = keyOf(r);
        if (const auto it = m_parked.find(key); it != m_parked.end()) {
            // the same user and password are being checked: that verdict answers this one
            it->push_back(std::move(r));
            continue;
        }
        m_parked.insert(key, {});
        ++m_running;
        ++m_checksRun;
        m_pool.start([this, r = std::move(r)] {
            const PasswordCheck c = checkPassword(r.password, r.row.stored, true);
            QMetaObject::invokeMethod(this, [this, r, c] { checked(r, c); }, Qt::QueuedConnection);
        });
    }
    m_pumping = false;
}

void LoginChecks::checked(const LoginRequest& r, const PasswordCheck& c)
{
    --m_running;
    LoginVerdict v = verdictFor(r, c.accepted);
    v.rehash = c.rehash;
    if (v.accepted) m_cache.remember(r.row.rowid, c.rehash.isEmpty() ? r.row.stored : c.rehash, r.password.trimmed());
    else refused(r.address);
    // the requests that waited for this check go first, in their order;
    // an accepted password is found in the cache, a refused one is refused
    // as long as the row holds what it was checked against
    std::vector<LoginRequest> parked = m_parked.take(keyOf(r));
    for (auto it = parked.rbegin(); it != parked.rend(); ++it) {
        if (!v.accepted) it->refusedAgainst = r.row.stored;
        m_waiting.push_front(std::move(*it));
    }
    if (m_done) m_done(v);
    pump();
}

} // namespace qr::broker
