#include "links/broker/LoginChecks.h"

#include "links/broker/UserTable.h"
#include "platform/Clock.h"
#include "platform/FileLog.h"

namespace qr::broker {

namespace {
// Waiting requests answered without a check in one turn of the event loop.
constexpr int AnswersPerTurn = 16;
// What a request holds besides its texts.
constexpr qint64 RequestBytes = 256;

LoginVerdict verdictFor(const LoginRequest& r, bool accepted)
{
    return {r.serial, r.address, r.row, accepted, false, false, {}};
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
    m_first.clear();
    m_waiting.clear();
    m_queued.clear();
    m_bytes = 0;
    m_parked.clear();
    m_parkedSerials.clear();
    m_ofUser.clear();
}

int LoginChecks::waiting() const
{
    qsizetype n = m_queued.size();
    for (const std::vector<LoginRequest>& p : m_parked) n += qsizetype(p.size());
    return int(n);
}

qint64 LoginChecks::bytesOf(const LoginRequest& r)
{
    // the texts are UTF-16; the row's stored text is the table's, shared
    return RequestBytes + 2 * (r.password.size() + r.address.size() + r.refusedAgainst.size());
}

bool LoginChecks::full(qint64 more) const
{
    return m_queued.size() >= MaxWaiting || m_bytes + more > m_maxBytes;
}

void LoginChecks::enqueue(LoginRequest request, bool first, bool front)
{
    Queue& q = first ? m_first : m_waiting;
    m_bytes += bytesOf(request);
    const quint64 serial = request.serial;
    const Queue::iterator at = front ? q.insert(q.begin(), std::move(request)) : q.insert(q.end(), std::move(request));
    m_queued.insert(serial, {&q, at});
}

LoginRequest LoginChecks::dequeue(Queue& queue, Queue::iterator at)
{
    LoginRequest r = std::move(*at);
    queue.erase(at);
    m_queued.remove(r.serial);
    m_bytes -= bytesOf(r);
    return r;
}

void LoginChecks::released(const LoginRequest& r)
{
    const auto it = m_ofUser.find(r.row.rowid);
    if (it == m_ofUser.end()) return;
    if (--*it <= 0) m_ofUser.erase(it);
}

bool LoginChecks::blocked(const QString& address) const
{
    return m_refused.blocked(address, Clock::instance().monotonicMs());
}

bool LoginChecks::refused(const QString& address)
{
    const qint64 now = Clock::instance().monotonicMs();
    if (!m_refused.refused(address, now)) return false;
    // a block is told whatever junk other peers send; addresses that change
    // as fast as they are blocked are told as a count
    m_blockLog.write(QStringLiteral("MQTT Broker refuses logins from %1 for a minute: %2 refused logins within a minute")
                         .arg(address)
                         .arg(RefusedLogins::Limit),
                     QStringLiteral("the block of an address"), now);
    return true;
}

void LoginChecks::logRefusedLogin(const QString& address, const QString& line, const QString& kind)
{
    const qint64 now = Clock::instance().monotonicMs();
    if (!m_refused.tellRefusal(address, now)) return logPeer(line, QStringLiteral("another refused login from the same address"));
    auto it = m_refusalLog.find(kind);
    if (it == m_refusalLog.end()) it = m_refusalLog.insert(kind, PeerLogBudget(RefusalLinesPerUser));
    it->write(line, kind, now);
}

void LoginChecks::turnedAway(const QString& address)
{
    m_refused.turnedAway(address, Clock::instance().monotonicMs());
}

void LoginChecks::logPeer(const QString& line, const QString& kind)
{
    m_peerLog.write(line, kind, Clock::instance().monotonicMs());
}

void LoginChecks::logEndedBlocks()
{
    const qint64 now = Clock::instance().monotonicMs();
    // the block itself was told whatever other peers sent; its end is
    // worth a line while there is room
    for (const RefusedLogins::EndedBlock& b : m_refused.takeEnded(now))
        if (b.turnedAway > 0)
            logPeer(QStringLiteral("MQTT Broker takes logins from %1 again: %2 connections turned away while it was refused")
                        .arg(b.address)
                        .arg(b.turnedAway),
                    QStringLiteral("the end of a block"));
    m_peerLog.tick(now);
    m_blockLog.tick(now);
    for (auto it = m_refusalLog.begin(); it != m_refusalLog.end();) {
        it->tick(now);
        it = it->counting() ? std::next(it) : m_refusalLog.erase(it);
    }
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
    const bool first = !m_ofUser.contains(request.row.rowid) && m_refused.clean(request.address, Clock::instance().monotonicMs());
    const qint64 cost = bytesOf(request);
    std::vector<LoginVerdict> pushedOut;
    // a user's first request takes the place of the newest others
    while (first && full(cost) && !m_waiting.empty()) {
        LoginRequest out = dequeue(m_waiting, std::prev(m_waiting.end()));
        released(out);
        LoginVerdict v = verdictFor(out, false);
        v.busy = true;
        pushedOut.push_back(std::move(v));
    }
    if (full(cost)) {
        LoginVerdict v = verdictFor(request, false);
        v.busy = true;
        return v;
    }
    ++m_ofUser[request.row.rowid];
    enqueue(std::move(request), first);
    for (const LoginVerdict& v : pushedOut)
        if (m_done) m_done(v);
    pump();
    return std::nullopt;
}

void LoginChecks::drop(quint64 serial)
{
    if (const auto it = m_queued.constFind(serial); it != m_queued.cend()) {
        const Place p = *it;
        released(dequeue(*p.queue, p.at));
    }
    // a parked request keeps no password; it is let go when its check ends
    m_parkedSerials.remove(serial);
}

bool LoginChecks::left(quint64 serial, const QString& address)
{
    if (!m_queued.contains(serial) && !m_parkedSerials.contains(serial)) return false;
    drop(serial);
    refused(address);
    return true;
}

void LoginChecks::pump()
{
    if (m_pumping) return;
    m_pumping = true;
    int answered = 0;
    while (m_running < MaxRunning && !m_queued.isEmpty()) {
        if (answered == AnswersPerTurn) {
            // the rest in a later turn of the event loop, so that a long queue
            // of answers does not hold the main thread
            QMetaObject::invokeMethod(this, [this] { pump(); }, Qt::QueuedConnection);
            break;
        }
        Queue& q = m_first.empty() ? m_waiting : m_first;
        LoginRequest r = dequeue(q, q.begin());
        if (m_wanted && !m_wanted(r.serial)) {
            released(r);
            continue;
        }
        // the row read at the CONNECT may have been re-hashed since
        if (m_users) r.row = m_users->row(r.row.rowid);
        if (std::optional<LoginVerdict> v = answerAtOnce(r)) {
            ++answered;
            released(r);
            if (m_done) m_done(*v);
            continue;
        }
        const CheckKey key = keyOf(r);
        if (const auto it = m_parked.find(key); it != m_parked.end()) {
            // the same user and password are being checked: that verdict answers this one
            r.password.clear();
            m_parkedSerials.insert(r.serial);
            it->push_back(std::move(r));
            continue;
        }
        m_parked.insert(key, {});
        ++m_running;
        ++m_checksRun;
        m_pool.start([this, r = std::move(r), check = m_check] {
            const PasswordCheck c = check(r.password, r.row.stored);
            QMetaObject::invokeMethod(this, [this, r, c] { checked(r, c); }, Qt::QueuedConnection);
        });
    }
    m_pumping = false;
}

void LoginChecks::checked(const LoginRequest& r, const PasswordCheck& c)
{
    --m_running;
    released(r);
    LoginVerdict v = verdictFor(r, c.accepted);
    v.rehash = c.rehash;
    if (v.accepted) m_cache.remember(r.row.rowid, c.rehash.isEmpty() ? r.row.stored : c.rehash, r.password.trimmed());
    else refused(r.address);
    // the requests that waited for this check go first, in their order;
    // an accepted password is found in the cache, a refused one is refused
    // as long as the row holds what it was checked against
    std::vector<LoginRequest> parked = m_parked.take(keyOf(r));
    for (auto it = parked.rbegin(); it != parked.rend(); ++it) {
        if (!m_parkedSerials.remove(it->serial)) {
            // its session left while it was parked
            released(*it);
            continue;
        }
        it->password = r.password;
        if (!v.accepted) it->refusedAgainst = r.row.stored;
        enqueue(std::move(*it), true, true);
    }
    if (m_done) m_done(v);
    pump();
}

} // namespace qr::broker
