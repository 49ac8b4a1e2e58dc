// The push tick: every 100 ms each logged-in session receives the values of
// its variables that changed since they were last sent to it, all packets of
// a session in one write. The tick also closes sessions that stay silent
// past 1.5 times their keep-alive, that sent no CONNECT in time, or that do
// not read what they are sent: each session's unsent bytes have a limit, and
// so have all of theirs together, so that many clients that read slowly or
// not at all cannot grow the program without end. A session being closed
// keeps its unsent bytes until they leave: they count toward the same
// limits, and when they do not leave in time the connection is cut.
#include "common/AppException.h"
#include "links/BuiltInBroker.h"
#include "links/mqtt/PayloadCipher.h"
#include "links/mqtt/PayloadTemplate.h"
#include "links/mqtt/Publish.h"
#include "platform/Clock.h"
#include "platform/FileLog.h"
#include "registry/VariableRegistry.h"
#include "text/NumberText.h"


namespace qr {

using broker::BrokerSession;
using broker::BrokerSubscription;

void BuiltInBroker::TimeSendTimer()
{
    if (m_push.stopMarked()) return;
    m_logins.logEndedBlocks();
    m_pushPackets.clear();
    const qint64 now = Clock::instance().monotonicMs();
    for (size_t i = 0; i < m_sessions.size(); ++i) {
        BrokerSession& s = *m_sessions[i];
        if (s.stage == BrokerSession::Stage::Closing) {
            const qint64 since = s.socket->closingSinceMs();
            if (s.socket->bytesToWrite() > m_limits.maxUnsentBytes || (since >= 0 && now - since > m_limits.closingWaitMs))
                dropUnsent(s, QString());
            continue;
        }
        if (!s.serving()) continue;
        if (s.stage == BrokerSession::Stage::AwaitConnect) {
            if (now - s.connectedAtMs > m_limits.connectWaitMs)
                closeSession(s, QStringLiteral("no CONNECT within %1 s").arg(m_limits.connectWaitMs / 1000.0));
            continue;
        }
        // a login waiting for its check is neither silent nor subscribed
        if (s.stage == BrokerSession::Stage::CheckingLogin) continue;
        // a keep-alive of 0 leaves the session open however long it is silent
        if (s.keepAliveSeconds > 0 && now - s.lastHeardMs > qint64(s.keepAliveSeconds) * 1500) {
            closeSession(s, QStringLiteral("silent for 1.5 times its keep-alive of %1 s").arg(s.keepAliveSeconds));
            continue;
        }
        // what the last ticks wrote and the client has not taken yet
        if (s.socket->bytesToWrite() > m_limits.maxUnsentBytes) {
            dropUnsent(s, QStringLiteral("%1 bytes wait for a client that does not read").arg(s.socket->bytesToWrite()));
            continue;
        }
        push(s);
    }
    boundUnsent();
}

// Past the limit of all sessions together (the closing ones among them),
// the session that holds the most goes first, until the rest fits.
void BuiltInBroker::boundUnsent()
{
    const auto holds = [](const BrokerSession& s) {
        return s.serving() || s.stage == BrokerSession::Stage::Closing ? s.socket->bytesToWrite() : 0;
    };
    qint64 total = 0;
    for (const auto& s : m_sessions) total += holds(*s);
    while (total > m_limits.maxTotalUnsentBytes) {
        BrokerSession* most = nullptr;
        for (const auto& s : m_sessions)
            if (!most || holds(*s) > holds(*most)) most = s.get();
        if (!most || holds(*most) == 0) break;
        const qint64 held = holds(*most);
        total -= held;
        dropUnsent(*most, QStringLiteral("%1 bytes wait for it, the most of any session, when all sessions together hold more than %2 bytes")
                              .arg(held)
                              .arg(m_limits.maxTotalUnsentBytes));
    }
}

// Cuts the connection of a session whose unsent bytes are past a limit,
// dropping them. A session still served is closed and logged with the
// reason; one being closed was logged when its close began.
void BuiltInBroker::dropUnsent(BrokerSession& s, const QString& reason)
{
    if (s.serving()) return closeSession(s, reason, true);
    if (s.stage != BrokerSession::Stage::Closing) return;
    s.socket->abort();
    MQBDisconnect(s.socket.get());
}

void BuiltInBroker::push(BrokerSession& s)
{
    if (s.records.empty() || !m_host.registry || s.socket->state() != QAbstractSocket::ConnectedState) return;
    const VariableRegistry& r = *m_host.registry;
    const int count = r.CurrentValues.count();
    QByteArray out; // this session's own packets (QoS 1 and 2, shaped payloads) not queued yet
    qint64 queued = 0;
    bool reindex = false;
    for (BrokerSubscription& rec : s.records) {
        if (rec.variableIndex < 0) continue;
        // the entry's name text is shared with the record while the registry
        // is not rebuilt, so the check is a pointer comparison
        if (rec.variableIndex >= count || r.CurrentValues.entry(rec.variableIndex).name.constData() != rec.name.constData()) {
            const int before = rec.variableIndex;
            if (!resolve(rec)) rec.variableIndex = -1;
            reindex = reindex || rec.variableIndex != before;
            if (rec.variableIndex < 0) continue;
        }
        const QString& value = r.CurrentValues.entry(rec.variableIndex).value;
        if (rec.sent && value == rec.lastSent) continue;
        if (rec.qos == 0 && !rec.shaped) {
            // the same bytes as every other session's push of this value
            queued += out.size();
            s.socket->queue(std::exchange(out, QByteArray()));
            const broker::PushPackets::Slice p = m_pushPackets.packet(rec.variableIndex, rec.topic, value);
            s.socket->queueShared(p.block, p.from, p.to);
            queued += p.to - p.from;
            rec.lastSent = value;
            rec.sent = true;
        } else if (!appendPush(s, rec, value, out)) {
            continue; // every identifier in flight: tried again next tick
        }
        if (queued + out.size() > m_limits.maxUnsentBytes) break; // the rest waits for the next tick
    }
    if (reindex) {
        s.recordOf.clear();
        for (int i = 0; i < int(s.records.size()); ++i)
            if (s.records[size_t(i)].variableIndex >= 0) s.recordOf.insert(s.records[size_t(i)].variableIndex, i);
    }
    s.socket->queue(out);
    s.socket->sendQueued();
}

// MQTTPub: the value, shaped by the topic's payload template and cipher when
// it has them, else trimmed; QoS 1 and 2 pushes take a packet identifier that
// no push of the session still holds. False when no identifier is free (the
// value is tried again at the next tick).
bool BuiltInBroker::appendPush(BrokerSession& s, BrokerSubscription& rec, const QString& value, QByteArray& out)
{
    quint16 id = 0;
    if (rec.qos > 0) {
        const std::optional<quint16> free = s.inFlight.allocate();
        if (!free) return false;
        id = *free;
    }
    QByteArray payload;
    if (!rec.shaped) {
        payload = broker::PushPackets::plainPayload(value);
    } else {
        const VariableRegistry& r = *m_host.registry;
        try {
            const QString text = mqtt::shapePayload(rec.topicText, value, r, Clock::instance().now());
            const int e = r.EncryptorList.indexOfName(rec.topicText);
            if (e >= 0) {
                const std::optional<QByteArray> wire = mqtt::EncryptStr(text, StrToInt(r.IsiEncryptor(e).trimmed()), m_keys);
                if (!wire) throw convertError(QStringLiteral("the payload obfuscation key is outside 1 to 9999"));
                payload = *wire;
            } else {
                payload = text.trimmed().toUtf8();
            }
        } catch (const AppException& e) {
            // the value is not sent until it changes; one line per change
            rec.lastSent = value;
            rec.sent = true;
            FileLog::write(QStringLiteral("MQTT Broker cannot push \"%1\": %2").arg(FileLog::name(rec.topicText), e.message()));
            return true;
        }
    }
    if (rec.qos > 0) s.inFlight.record({id, {}, {}, rec.qos, 0});
    mqtt::appendPublish(out, rec.topic, rec.qos, id, payload);
    rec.lastSent = value;
    rec.sent = true;
    return true;
}

} // namespace qr
