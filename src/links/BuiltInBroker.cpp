// The built-in broker's transport: the server, the sessions' sockets, the
// framing of what they send and the dispatch of each packet to its handler.
#include "links/BuiltInBroker.h"
#include "links/broker/ListenPlace.h"

#include "common/AppException.h"
#include "common/RunState.h"
#include "links/mqtt/PacketFramer.h"
#include "links/mqtt/PublishIngest.h"
#include "platform/Clock.h"
#include "platform/ConfigDatabase.h"
#include "platform/ExceptionGuard.h"
#include "platform/FileLog.h"
#include "registry/VariableRegistry.h"

#include <QTimer>
#include <utility>

namespace qr {

using broker::BrokerSession;

BuiltInBroker::BuiltInBroker(QObject* parent)
    : QObject(parent),
      m_push(QStringLiteral("TimeSend"), PushIntervalMs, MarkedTimer::Kind::Paced, this),
      m_refresh(QStringLiteral("ClientListRefresh"), ClientListRefreshMs, MarkedTimer::Kind::Message, this),
      m_clientList(this)
{
    setObjectName(QStringLiteral("MQB"));
    m_push.setHandler([this] { TimeSendTimer(); });
    m_refresh.setHandler([this] { refreshClientList(); });
    m_logins.setUsers(&m_users);
    m_logins.setDone([this](const broker::LoginVerdict& v) { loginChecked(v); });
    m_logins.setWanted([this](quint64 serial) {
        const BrokerSession* s = sessionOf(serial);
        return s && s->stage == BrokerSession::Stage::CheckingLogin;
    });
    m_server.setAccepted([this](int fd) {
        try {
            MQBConnect(fd);
        } catch (...) {
            FileLog::write(QStringLiteral("Problme ") + describe(std::current_exception()).message); // MQBException
        }
    });
    connect(&m_server, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        FileLog::write(QStringLiteral("Problme ") + m_server.errorString()); // MQBException
    });
}

BuiltInBroker::~BuiltInBroker()
{
    stop();
}

void BuiltInBroker::setHost(BrokerHost host)
{
    m_host = std::move(host);
    m_ingest.reset();
    if (m_host.registry && m_host.state && m_host.MainDataNew)
        m_ingest = std::make_unique<mqtt::PublishIngest>(*m_host.registry, *m_host.state, *m_host.MainDataNew, m_keys);
}

void BuiltInBroker::listen()
{
    const quint16 port = broker::listenPortOf(m_port);
    stop();
    if (m_host.cipherKeys) m_keys = m_host.cipherKeys();
    if (m_host.database) {
        m_catalog.load(m_host.database());
        m_users.load(m_host.database());
        m_rehash.setPath(ConfigDatabase::pathOf(m_host.database()));
    } else {
        m_rehash.setPath(QString());
        m_catalog.clear();
        m_users.clear();
    }
    broker::listenOrThrow(m_server, m_address, port);
    m_push.setTag(tag::Running);
    m_push.setEnabled(true);
    m_refresh.setTag(tag::Running);
    m_refresh.setEnabled(true);
}

void BuiltInBroker::stop()
{
    m_push.setEnabled(false);
    m_refresh.setEnabled(false);
    m_server.close();
    m_logins.clear();
    // from the last session to the first, as the rows are deleted
    for (auto it = m_sessions.rbegin(); it != m_sessions.rend(); ++it) {
        BrokerSession& s = **it;
        s.stage = BrokerSession::Stage::Gone;
        s.socket->abort();
    }
    m_sessions.clear();
    m_leftWaiting = 0;
    m_bySocket.clear();
    m_bySerial.clear();
    m_clientList.refresh({}, {});
}

int BuiltInBroker::sessionCount() const
{
    int n = 0;
    for (const auto& s : m_sessions)
        if (s->stage != BrokerSession::Stage::Gone) ++n;
    return n;
}

void BuiltInBroker::refreshClientList()
{
    std::vector<broker::ClientRow> rows;
    std::vector<int> pending;
    rows.reserve(m_sessions.size());
    pending.reserve(m_sessions.size());
    for (const auto& s : m_sessions) {
        if (s->stage == BrokerSession::Stage::Gone) continue;
        rows.push_back(s->row);
        pending.push_back(s->framer.pendingSize());
    }
    m_clientList.refresh(rows, pending);
}

// An error inside one of the server's events (MQBException) is logged and
// ends that connection; the broker serves the others on. What the event
// answers (a login's CONNACK and the answers to what came behind it) goes
// to the kernel in one write.
void BuiltInBroker::serverEvent(broker::SessionSocket* socket, const std::function<void()>& event)
{
    const broker::SessionSocket::Gather together(*socket);
    try {
        event();
    } catch (...) {
        FileLog::write(QStringLiteral("Problme ") + describe(std::current_exception()).message);
        guarded([&] {
            if (BrokerSession* s = sessionOf(socket)) closeSession(*s, QString(), true);
            else socket->abort();
        });
    }
}

BrokerSession* BuiltInBroker::sessionOf(const broker::SessionSocket* socket) const
{
    return m_bySocket.value(socket, nullptr);
}

BrokerSession* BuiltInBroker::sessionOf(quint64 serial) const
{
    return m_bySerial.value(serial, nullptr);
}

void BuiltInBroker::MQBConnect(int fd)
{
    auto s = std::make_unique<BrokerSession>();
    s->serial = m_nextSerial++;
    // What one read may hand over: a flooding client is served a slice per
    // turn of the event loop like every other session, the push tick runs
    // between the slices, and the rest waits in the kernel, where TCP holds
    // the client back.
    s->socket = std::make_unique<broker::SessionSocket>(fd, m_poller, InputSliceBytes);
    broker::SessionSocket* socket = s->socket.get();
    s->row.port = socket->peerPort();
    QHostAddress peer = socket->peerAddress();
    bool v4 = false;
    const quint32 ip4 = peer.toIPv4Address(&v4);
    if (v4) peer = QHostAddress(ip4);
    s->address = peer.toString();
    s->row.caption = s->address + QLatin1Char(':') + QString::number(s->row.port);
    s->row.timeConnected = Clock::instance().now();
    s->connectedAtMs = s->lastHeardMs = Clock::instance().monotonicMs();
    // and the kernel keeps little for it either, so what a flooding client
    // sends waits on its side instead of ageing here before it is read
    socket->setReceiveBufferSize(int(KernelReceiveBytes));
    socket->setSendBufferSize(int(KernelSendBytes));
    socket->setReadyRead([this, socket] { serverEvent(socket, [&] { MQBDataReceived(socket); }); });
    socket->setDisconnected([this, socket] { serverEvent(socket, [&] { MQBDisconnect(socket); }); });
    m_bySocket.insert(socket, s.get());
    m_bySerial.insert(s->serial, s.get());
    const bool open = socket->state() == QAbstractSocket::ConnectedState;
    m_sessions.push_back(std::move(s));
    if (!open) MQBDisconnect(socket); // it could not be watched
}

void BuiltInBroker::MQBDisconnect(broker::SessionSocket* socket)
{
    BrokerSession* s = sessionOf(socket);
    if (!s || s->stage == BrokerSession::Stage::Gone) return;
    if (s->stage == BrokerSession::Stage::CheckingLogin && !s->peerLeft && (!s->held.empty() || socket->bytesAvailable() > 0) &&
        m_leftWaiting < m_limits.maxLeftWaiting) {
        // a client may send its CONNECT, a PUBLISH and DISCONNECT in one
        // write and close: those packets are served once its login is
        // accepted (answerLogin ends the session then). Such sessions hold
        // no descriptor, so clients that leave cannot be what bounds them:
        // past the bound one that leaves goes at once
        s->peerLeft = true;
        ++m_leftWaiting;
        return;
    }
    if (std::exchange(s->peerLeft, false)) --m_leftWaiting;
    // a login that still waits for its check is dropped with its password,
    // and the session counts toward its address's limit: connections that
    // leave before their check cannot pile up, nor escape the block
    if (s->stage == BrokerSession::Stage::CheckingLogin && m_logins.left(s->serial, s->address)) s->refusalCounted = true;
    // every connection that leaves is greeted off, logged in or not
    m_notices.farewell(s->row.userName);
    s->stage = BrokerSession::Stage::Gone;
    if (!m_purgeQueued) {
        m_purgeQueued = true;
        QTimer::singleShot(0, this, [this] { purge(); });
    }
}

// Sessions leave the list outside of every handler and tick that may be
// walking it.
void BuiltInBroker::purge()
{
    m_purgeQueued = false;
    std::erase_if(m_sessions, [this](const std::unique_ptr<BrokerSession>& s) {
        if (s->stage != BrokerSession::Stage::Gone) return false;
        m_bySocket.remove(s->socket.get());
        m_bySerial.remove(s->serial);
        return true;
    });
}

// A connection closed before a login, whatever the cause (a first packet
// that is not CONNECT, a malformed or refused CONNECT, a framing fault, no
// CONNECT in time), counts toward its address's limit as a refused login
// does: an address that keeps opening such connections is blocked, and
// while it is, its connections are closed without a line each (the block's
// own lines tell it), so no address grows the file log without bound.
void BuiltInBroker::closeSession(BrokerSession& s, const QString& reason, bool abort)
{
    if (!s.serving()) return;
    const bool beforeLogin = s.stage != BrokerSession::Stage::LoggedIn;
    if (s.stage == BrokerSession::Stage::CheckingLogin) m_logins.drop(s.serial);
    if (beforeLogin && !s.refusalCounted && m_logins.blocked(s.address)) {
        m_logins.turnedAway(s.address);
    } else {
        if (!reason.isEmpty()) {
            const QString line = QStringLiteral("MQTT Broker closed %1: %2").arg(s.row.caption, reason);
            // the kind of a line left out is its reason without the name it quotes
            if (beforeLogin) m_logins.logPeer(line, reason.section(QLatin1Char('"'), 0, 0).trimmed());
            else FileLog::write(line);
        }
        if (beforeLogin && !s.refusalCounted) m_logins.refused(s.address);
    }
    s.refusalCounted = true;
    s.stage = BrokerSession::Stage::Closing;
    s.framer.clear();
    s.held.clear();
    broker::SessionSocket* socket = s.socket.get();
    // what was answered before (a CONNACK with its code) still goes out,
    // unless the session does not read at all
    if (abort) socket->abort();
    else socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState) MQBDisconnect(socket);
}

void BuiltInBroker::write(BrokerSession& s, const QByteArray& bytes)
{
    if (s.serving() && s.socket->state() == QAbstractSocket::ConnectedState) s.socket->write(bytes);
}

void BuiltInBroker::MQBDataReceived(broker::SessionSocket* socket)
{
    BrokerSession* s = sessionOf(socket);
    if (!s) return;
    // what arrives while the login is checked waits in the socket
    if (s->stage == BrokerSession::Stage::CheckingLogin) return;
    const QByteArray data = socket->readAll();
    if (!s->serving() || data.isEmpty()) return;
    s->row.timeConnected = Clock::instance().now();
    s->lastHeardMs = Clock::instance().monotonicMs();
    std::vector<mqtt::Packet> packets;
    const mqtt::PacketFramer::Result framed = s->framer.feed(data, packets);
    QString fault;
    if (framed == mqtt::PacketFramer::Result::Malformed) fault = QStringLiteral("a remaining length over four bytes");
    else if (framed == mqtt::PacketFramer::Result::TooLarge) fault = QStringLiteral("a packet above 256 KiB");
    for (size_t i = 0; i < packets.size(); ++i) {
        if (!s->serving()) return; // an earlier packet closed the session
        if (s->stage == BrokerSession::Stage::CheckingLogin) {
            // the rest waits for the login's verdict
            s->held.assign(packets.begin() + qsizetype(i), packets.end());
            s->heldFault = fault;
            return;
        }
        handlePacket(*s, packets[i]);
    }
    if (s->stage == BrokerSession::Stage::CheckingLogin) s->heldFault = fault;
    else if (!fault.isEmpty()) closeSession(*s, fault);
}

void BuiltInBroker::handlePacket(BrokerSession& s, const mqtt::Packet& p)
{
    using mqtt::PacketType;
    const PacketType type = p.type();
    if (s.stage == BrokerSession::Stage::AwaitConnect && type != PacketType::Connect) {
        s.row.messageType = 0;
        return closeSession(s, QStringLiteral("a first packet that is not CONNECT"));
    }
    switch (type) {
    case PacketType::Connect:
        if (s.stage != BrokerSession::Stage::AwaitConnect) {
            s.row.messageType = 0;
            return closeSession(s, QStringLiteral("a second CONNECT"));
        }
        return handleConnect(s, p);
    case PacketType::Publish: return handlePublish(s, p);
    case PacketType::Puback:
    case PacketType::Pubrec:
    case PacketType::Pubrel:
    case PacketType::Pubcomp: return handleAck(s, p);
    case PacketType::Subscribe: return handleSubscribe(s, p);
    case PacketType::Unsubscribe: return handleUnsubscribe(s, p);
    case PacketType::Pingreq: return handlePingreq(s, p);
    case PacketType::Disconnect: return handleDisconnect(s, p);
    default:
        // packets a client never sends, and the reserved types
        s.row.messageType = 0;
        return closeSession(s, QStringLiteral("a packet of type %1").arg(int(type)));
    }
}

} // namespace qr
