/*
 * Runs the MQTT client over a connection component kept in the data module's component list. start
 * builds the CONNECT fields, creates or reuses the keep-alive timer and the connection, binds the
 * connection's events to member handlers and begins connecting. Each handler holds a weak pointer
 * to m_alive, so events or timer ticks that arrive after the client is destroyed do nothing.
 * MQTTConnect writes the CONNECT once the socket is up and waits for an answer; the loss handlers
 * colour the panel and feed AnswerFaultLog; stop sends DISCONNECT and releases the connection.
 */
#include "links/mqtt/MqttClient.h"

#include "common/AppException.h"
#include "links/mqtt/ControlPackets.h"
#include "platform/Clock.h"
#include "platform/FileLog.h"

namespace qr::mqtt {

ConnectFields connectFieldsFrom(const BrokerConnectSettings& b, int keepAliveSeconds)
{
    ConnectFields f;
    f.clientId = b.ClientName.trimmed();
    f.cleanSession = b.CleanSession;
    // Clamped to fit the 16-bit field: -5 gives 0, and 70000 gives 65535.
    f.keepAlive = quint16(qBound(0, keepAliveSeconds, 65535));
    f.willFlag = b.WillFlag;
    if (b.WillFlag) {
        f.willRetain = b.WillRetain;
        // With WillQOS set, the plan's QoS is used when it is 1 or 2 and anything else becomes 0;
        // without it, the will goes at QoS 1. For example, WillQOS with QoS 3 gives 0.
        f.willQos = b.WillQOS ? (b.QoS == 1 || b.QoS == 2 ? b.QoS : 0) : 1;
        f.willTopic = b.WillTopic.trimmed();
        f.willMessage = b.WillMessage.trimmed();
    }
    // A user name goes out on its own; a password only with a user name.
    if (!b.UserName.trimmed().isEmpty()) {
        f.userName = b.UserName.trimmed();
        if (!b.Password.trimmed().isEmpty()) f.password = b.Password.trimmed();
    }
    return f;
}

MqttClient::MqttClient(MqttClientHost host) : m_host(std::move(host)), m_alive(std::make_shared<bool>(true))
{
    m_ingest = std::make_unique<PublishIngest>(*m_host.registry, *m_host.state, *m_host.MainDataNew, m_keys);
}

MqttClient::~MqttClient()
{
    // Clears the events so the connection calls no handler of this client once it is gone.
    if (MqttConnection* c = connection()) c->setEvents({});
}

MqttConnection* MqttClient::connection() const { return m_host.dataComponents->findAs<MqttConnection>(ConnectionName); }

MarkedTimer* MqttClient::keepAliveTimer() const { return m_host.dataComponents->findAs<MarkedTimer>(KeepAliveName); }

MarkedTimer* MqttClient::retransmitTimer(quint16 id) const
{
    // The timers this client made are kept by identifier (until it frees
    // them or the window deletes them), so an acknowledgement builds and
    // looks up no name; any other is found by its name.
    const auto it = m_retransmitTimers.constFind(id);
    // A stored entry whose timer has become null falls back to the lookup by name.
    if (it != m_retransmitTimers.cend() && *it) return it->data();
    return m_host.windowComponents->findAs<MarkedTimer>(RetransmitPrefix + QString::number(id));
}

void MqttClient::colour(const QColor& c)
{
    if (m_host.setPanelMenuColour) m_host.setPanelMenuColour(c);
}

void MqttClient::start(const MqttClientPlan& plan)
{
    m_keys = CipherKeys{plan.CryptoKey1, plan.CryptoKey2};
    m_connect = connectFieldsFrom(plan.connect, plan.keepAliveSeconds);
    // The retransmit wait is the connection timeout in milliseconds, with a floor of one second: 0
    // s gives 1000.
    m_retransmitMs = qMax(1000, plan.connectionTimeOutSeconds * 1000);
    const std::weak_ptr<bool> alive = m_alive;

    // keep-alive timer: disabled until a CONNACK accepts the connection
    MarkedTimer* ping = keepAliveTimer();
    if (!ping) {
        ping = new MarkedTimer(KeepAliveName, 1000, MarkedTimer::Kind::Paced, m_host.dataModule);
        m_host.dataComponents->add(ping, KeepAliveName, 0);
    }
    ping->setEnabled(false);
    ping->setTag(0);
    ping->setInterval(qMax(0, plan.keepAliveSeconds) * 1000);
    ping->setHandler([this, alive, ping] {
        if (!alive.expired()) Timer1Timer(*ping);
    });

    // the connection
    MqttConnection* c = connection();
    if (!c) {
        c = new MqttConnection(ConnectionName, m_host.dataModule);
        m_host.dataComponents->add(c, ConnectionName, 0);
    }
    ComponentList::setTag(c, 0);
    MqttConnection::Settings s;
    s.address = plan.address.trimmed();
    s.port = quint16(plan.port);
    // A zero or negative timeout is raised to one second.
    s.connectTimeOutMs = qMax(1, plan.connectionTimeOutSeconds) * 1000;
    s.autoReconnect = plan.connect.AutoReconnect;
    s.reconnectWaitMs = 5000;
    c->configure(s);
    auto bind = [this, alive, c](void (MqttClient::*handler)(MqttConnection&)) {
        return [this, alive, c, handler] {
            if (!alive.expired()) (this->*handler)(*c);
        };
    };
    MqttConnection::Events events;
    events.onConnect = bind(&MqttClient::MQTTConnect);
    events.onDisconnect = bind(&MqttClient::MQTTDisconnect);
    events.onConnectError = bind(&MqttClient::MQTTConnectError);
    events.onConnectFail = bind(&MqttClient::MQTTConnectFail);
    events.onConnectLost = bind(&MqttClient::MQTTConnectLost);
    events.onReconnect = bind(&MqttClient::MQTTReconnect);
    events.onDataReceived = bind(&MqttClient::MQTTDataReceived);
    events.onNoAnswer = bind(&MqttClient::noAnswer);
    c->setEvents(std::move(events));
    c->PollInterval = 0;
    c->Retries = 0;

    // the plan, then connect
    m_subscribe.plan = plan.plan;
    m_blankTold.clear();
    m_subscribe.pending.clear();
    m_subscribe.acknowledged = 0;
    c->PollInterval = plan.subscriptionCount;
    // An empty address fails before any connection attempt; on either failure the connection is
    // released and the exception goes on to the caller.
    try {
        if (s.address.isEmpty()) throw AppException(QStringLiteral("ESocketError"), QStringLiteral("No broker address"));
        c->start();
    } catch (...) {
        release(*c);
        throw;
    }
}

void MqttClient::stop()
{
    if (MarkedTimer* ping = keepAliveTimer()) ping->setEnabled(false);
    MqttConnection* c = connection();
    if (!c) return;
    // Events are cleared first, so closing the socket calls none of this client's handlers;
    // DISCONNECT is written only on a live socket.
    c->setEvents({});
    if (c->isConnected()) c->write(writeDisconnect());
    // Tells the counts of a fault run still under way before the connection goes.
    m_faults.finish(brokerName());
    release(*c);
    m_refused.take();
    m_lost = false;
}

void MqttClient::release(MqttConnection& c)
{
    c.setAutoReconnect(false);
    c.closeConnection();
    m_host.dataComponents->forget(&c);
    c.deleteLater(); // it may be in the middle of one of its own events
}

MqttPublisher::State MqttClient::state() const
{
    const MqttConnection* c = connection();
    if (!c) return State::NoClient;
    return c->isConnected() ? State::Connected : State::Disconnected;
}

void MqttClient::MQTTConnect(MqttConnection& c)
{
    const QByteArray packet = writeConnect(m_connect);
    // Each new socket starts its subscriptions afresh: the pending list and the acknowledged count
    // are reset before the CONNECT goes out.
    m_subscribe.pending.clear();
    m_subscribe.acknowledged = 0;
    c.write(packet);
    c.awaitAnswer();
}

void MqttClient::noAnswer(MqttConnection& c)
{
    // Not logged once a loss has been reported, so a broker that stays silent at every
    // reconnection adds no line each time.
    if (!m_lost)
        FileLog::write(
            QStringLiteral("MQTT Broker %1 did not answer the CONNECT; the connection is closed").arg(brokerName()));
    m_subscribe.pending.clear();
    c.dropConnection(); // reported as a lost connection: red, and the reconnection tries again
}

void MqttClient::MQTTDisconnect(MqttConnection&)
{
    colour(Up);
    m_subscribe.acknowledged = 0;
    m_host.state->ChartFeedReady = false;
    m_host.registry->ValuesProduced = false;
}

void MqttClient::MQTTConnectError(MqttConnection&) { colour(Failed); }
void MqttClient::MQTTConnectFail(MqttConnection&) { colour(Failed); }
void MqttClient::MQTTConnectLost(MqttConnection&)
{
    colour(Failed);
    // Only the first loss asks for its line; m_lost then keeps later losses from being told again
    // until it is cleared.
    m_faults.lost(brokerName(), !m_lost, Clock::instance().monotonicMs());
    m_lost = true;
}

QString MqttClient::brokerName() const
{
    const MqttConnection* c = connection();
    // The log name is the address, a colon and the port; it is empty when there is no connection.
    return c ? FileLog::name(c->settings().address) + QLatin1Char(':') + QString::number(c->settings().port) : QString();
}
void MqttClient::MQTTReconnect(MqttConnection&) { colour(Reconnecting); }

void MqttClient::Timer1Timer(MarkedTimer& timer)
{
    // The connection is looked up by ConnectionPrefix plus the timer's tag. The ping goes out only
    // while that connection is up, and settle first lets a connection that has stayed up long
    // enough end a fault run.
    auto* c = m_host.dataComponents->findAs<MqttConnection>(ConnectionPrefix + QString::number(timer.tag()));
    if (c && c->isConnected()) {
        m_faults.settle(brokerName(), Clock::instance().monotonicMs());
        c->write(writePingreq());
    }
}

} // namespace qr::mqtt
