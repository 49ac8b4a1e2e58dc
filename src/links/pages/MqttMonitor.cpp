/*
 * Runs the variable editor's temporary MQTT monitor. open() reads the lowest BrokerID's settings
 * and Subscriptions rows, creates the connection and keep-alive timer in m_components, and starts
 * connecting; every connection event returns through callbacks that check m_alive first. After a
 * CONNACK with return code 0, the subscriptions go out one at a time, each granted SUBACK moving
 * m_acknowledged on to the next. PUBLISH packets are acknowledged, deciphered when their topic has
 * a key, and kept as one row per topic. MQTTDisconnect ends the monitor: it writes the rows into
 * MQTTTopics, clears them, and deletes the connection and timer.
 */
#include "links/pages/MqttMonitor.h"

#include "common/AppException.h"
#include "links/MqttClientSetup.h"
#include "links/mqtt/Acks.h"
#include "links/mqtt/Connack.h"
#include "links/mqtt/ControlPackets.h"
#include "links/mqtt/MqttClient.h"
#include "links/mqtt/Publish.h"
#include "links/mqtt/Suback.h"
#include "links/mqtt/Subscribe.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionGuard.h"
#include "platform/FileLog.h"
#include "platform/MarkedTimer.h"
#include "platform/SqlExec.h"
#include "registry/VariableRegistry.h"
#include "text/ColumnText.h"
#include "text/DateTimeFormat.h"

#include <QSqlDatabase>

namespace qr {

using namespace mqtt;

// m_pending collects the bytes of successive reads until they form whole packets, limited by
// MaxPacketSize.
MqttMonitor::MqttMonitor(MonitorHost host, QObject* parent)
    : QObject(parent), m_host(std::move(host)), m_pending(PacketFramer::Options{false, MaxPacketSize})
{
}

MqttMonitor::~MqttMonitor()
{
    // The connection is a Qt child that is destroyed only after this body runs, so its events are
    // emptied first to keep it from calling into a half-destroyed monitor.
    if (MqttConnection* c = connection()) c->setEvents({});
}

int MqttMonitor::subscriptionRows() const
{
    // Only the rows of the lowest BrokerID are counted, the same rows open() loads; a query that
    // returns no row counts as 0.
    QSqlQuery q = execSql(QSqlDatabase::database(m_host.connectionName, false),
                          QStringLiteral("SELECT count(*) FROM Subscriptions WHERE BrokerID = (SELECT min(BrokerID) FROM Broker)"));
    return q.next() ? q.value(0).toInt() : 0;
}

void MqttMonitor::toggle()
{
    if (m_open) close();
    else open();
}

void MqttMonitor::open()
{
    // With no subscription row the monitor does not open, and no openChanged is emitted.
    if (subscriptionRows() < 1) return;
    const QSqlDatabase db = QSqlDatabase::database(m_host.connectionName, false);
    // m_open is set and announced before anything can fail, so the MQTTDisconnect reached through
    // cannotConnect emits the matching openChanged(false).
    m_open = true;
    emit openChanged(true);
    m_rows.clear();
    emit rowsChanged();

    // the same settings as the main client
    const MqttClientPlan settings = planMqttClient(db, machineClientId());
    m_keys = CipherKeys{settings.CryptoKey1, settings.CryptoKey2};
    m_connect = connectFieldsFrom(settings.connect, settings.keepAliveSeconds);
    // The handlers hold only this weak copy, so a callback that runs after the monitor is
    // destroyed finds it expired and does nothing.
    const std::weak_ptr<bool> alive = m_alive;

    // An existing timer is reused. It stays disabled until a CONNACK with return code 0 arrives.
    MarkedTimer* ping = keepAliveTimer();
    if (!ping) {
        ping = new MarkedTimer(KeepAliveName, 1000, MarkedTimer::Kind::Paced, this);
        m_components.add(ping, KeepAliveName, 0);
    }
    ping->setEnabled(false);
    ping->setTag(0);
    // A keepAliveSeconds of 60 gives 60000 ms; 0 or a negative value gives 0, and handle() then
    // never enables the timer.
    ping->setInterval(qMax(0, settings.keepAliveSeconds) * 1000);
    ping->setHandler([this, alive] {
        if (!alive.expired()) Timer1Timer();
    });

    MqttConnection* c = connection();
    if (!c) {
        c = new MqttConnection(ConnectionName, this);
        m_components.add(c, ConnectionName, 0);
    }
    MqttConnection::Settings s;
    s.address = settings.address.trimmed();
    s.port = quint16(settings.port);
    // The timeout is at least one second: 0 or negative seconds become 1000 ms.
    s.connectTimeOutMs = qMax(1, settings.connectionTimeOutSeconds) * 1000;
    s.autoReconnect = settings.connect.AutoReconnect;
    c->configure(s);
    // bind turns a member-function pointer into a callback that calls it only while m_alive is
    // still alive.
    auto bind = [this, alive](void (MqttMonitor::*handler)()) {
        return [this, alive, handler] {
            if (!alive.expired()) (this->*handler)();
        };
    };
    MqttConnection::Events events;
    events.onConnect = bind(&MqttMonitor::MQTTConnect);
    events.onDisconnect = bind(&MqttMonitor::MQTTDisconnect);
    events.onDataReceived = bind(&MqttMonitor::MQTTDataReceived);
    events.onConnectError = bind(&MqttMonitor::connectFailed);
    events.onConnectFail = bind(&MqttMonitor::connectFailed);
    // a broker that takes the connection but never answers is one that refuses it
    events.onNoAnswer = bind(&MqttMonitor::noAnswer);
    c->setEvents(std::move(events));
    // While this stays false, a connect failure closes the monitor; MQTTConnect sets it once the
    // broker is reached.
    m_reachedBroker = false;

    // one plan entry per row; a blank filter is never subscribed
    m_plan.clear();
    // ORDER BY ID keeps the table's order, so m_acknowledged is both the number of finished
    // entries and the index of the next one.
    QSqlQuery subs = execSql(db, QStringLiteral("SELECT TopicName, PacketIdentifier, RequestedQoS FROM Subscriptions"
                                                " WHERE BrokerID = (SELECT min(BrokerID) FROM Broker) ORDER BY ID"));
    while (subs.next()) m_plan.push_back({subs.value(0).toString(), subs.value(1).toInt(), subs.value(2).toInt()});
    m_pending.clear();
    m_acknowledged = 0;
    c->PollInterval = int(m_plan.size());
    // With an empty address, cannotConnect shows the error and MQTTDisconnect closes the monitor
    // and emits closed.
    if (s.address.isEmpty()) {
        // nothing to connect to: the monitor closes again at once
        cannotConnect();
        return;
    }
    c->start();
}

void MqttMonitor::noAnswer()
{
    // Closed after the connection's event has returned, not inside it.
    const std::weak_ptr<bool> alive = m_alive;
    // Queued, so the connection has left its own event before it is released.
    QMetaObject::invokeMethod(this, [this, alive] {
        if (alive.expired() || !m_open) return;
        guarded([this] { cannotConnect(); });
    }, Qt::QueuedConnection);
}

void MqttMonitor::cannotConnect()
{
    // The connection is dropped and its events cleared before the message box is shown.
    release();
    if (m_host.dialogs) m_host.dialogs->message(BoxKind::Error, QStringLiteral("Cannot Connect To MQTT Broker..!"));
    MQTTDisconnect();
}

void MqttMonitor::connectFailed()
{
    // Only the opening's own attempt closes the monitor: once the broker was
    // reached, a failed reconnection is the connection's own business.
    if (m_reachedBroker) return;
    // Closed after the connection's event has returned, not inside it.
    const std::weak_ptr<bool> alive = m_alive;
    QMetaObject::invokeMethod(this, [this, alive] {
        // Checked again because MQTTConnect may have run between the queuing and this call.
        if (alive.expired() || !m_open || m_reachedBroker) return;
        guarded([this] { cannotConnect(); });
    }, Qt::QueuedConnection);
}

void MqttMonitor::close()
{
    MqttConnection* c = connection();
    // When connected, auto-reconnect is turned off so the close is not undone, and the disconnect
    // event then ends the monitor.
    if (c && c->isConnected()) {
        c->setAutoReconnect(false);
        c->write(writeDisconnect());
        c->closeConnection(); // the disconnect handler saves the topics
        return;
    }
    // not connected (still connecting, refused, or lost): nothing will
    // report a disconnect, so the monitor ends here
    release();
    MQTTDisconnect();
}

void MqttMonitor::shutDown()
{
    if (m_open) close();
}

void MqttMonitor::release()
{
    // Only disabled here; CleanUp deletes the timer.
    if (MarkedTimer* ping = keepAliveTimer()) ping->setEnabled(false);
    MqttConnection* c = connection();
    if (!c) return;
    c->setEvents({});
    c->setAutoReconnect(false);
    c->closeConnection();
    // Forgotten before deleteLater, so connection() returns null at once, which every handler
    // checks.
    m_components.forget(c);
    c->deleteLater(); // it may be inside one of its own events
}

void MqttMonitor::MQTTConnect()
{
    MqttConnection* c = connection();
    if (!c) return;
    m_reachedBroker = true;
    // Resetting these on every connection makes a reconnection start the subscription chain again
    // from the first entry.
    m_pending.clear();
    m_acknowledged = 0;
    c->write(writeConnect(m_connect));
    c->awaitAnswer();
}

void MqttMonitor::MQTTDisconnect()
{
    // Saved first, while m_rows still holds the topics.
    saveTopics();
    m_acknowledged = 0;
    m_open = false;
    emit openChanged(false);
    CleanUp();
    emit closed();
}

void MqttMonitor::CleanUp()
{
    MqttConnection* c = connection();
    // A connection still reported as connected is not released here.
    if (c && !c->isConnected()) release();
    if (MarkedTimer* ping = keepAliveTimer()) {
        m_components.forget(ping);
        ping->deleteLater();
    }
}

void MqttMonitor::saveTopics()
{
    const QSqlDatabase db = QSqlDatabase::database(m_host.connectionName, false);
    const double now = Clock::instance().now();
    // Walking backward lets each row be erased by index without moving the rows still to be
    // visited; all rows are gone when the loop ends.
    for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
        const MonitorRow& r = m_rows[size_t(i)];
        const QString topic = r.topic.trimmed();
        // topics are case-sensitive, whatever the column's collation
        QSqlQuery found = execSql(db, QStringLiteral("SELECT TopicID FROM MQTTTopics WHERE TopicName = ? COLLATE BINARY ORDER BY TopicID LIMIT 1"),
                                  {topic});
        // An existing topic (exact case, trimmed) is always updated. A new topic is inserted only
        // when both the topic and the trimmed message are non-blank.
        if (found.next()) {
            execSql(db, QStringLiteral("UPDATE MQTTTopics SET QOSID = ?, IdentifierID = ?, Message = ?, TimeStamp = ? WHERE TopicID = ?"),
                    {r.qos, r.id, fitColumn(r.message.trimmed()), now, found.value(0)});
        } else if (!topic.isEmpty() && !r.message.trimmed().isEmpty()) {
            execSql(db, QStringLiteral("INSERT INTO MQTTTopics (TopicName, QOSID, IdentifierID, Message, TimeStamp, DUP, QOS, Retain,"
                                       " MessageID, CompID, Content, Notes, PublishName) VALUES (?, ?, ?, ?, ?, 0, 0, 0, 0, 0, '', '', '')"),
                    {topic, r.qos, r.id, fitColumn(r.message.trimmed()), now});
        }
        m_rows.erase(m_rows.begin() + i);
    }
    emit rowsChanged();
}

void MqttMonitor::Timer1Timer()
{
    MqttConnection* c = connection();
    // A ping is sent only while connected.
    if (c && c->isConnected()) c->write(writePingreq());
}

void MqttMonitor::MQTTDataReceived()
{
    MqttConnection* c = connection();
    if (!c) return;
    std::vector<Packet> packets;
    const PacketFramer::Result framed = m_pending.feed(c->readAll(), packets);
    for (const Packet& p : packets) {
        // Handling a packet can release the connection, for example a refused CONNACK; the packets
        // after it are then dropped.
        if (!connection() || !connection()->isConnected()) return;
        handle(p);
    }
    // Packets framed before the bad bytes have already been handled; only then is the buffer
    // cleared and the connection dropped.
    if (framed != PacketFramer::Result::Ok && connection()) {
        FileLog::write(QStringLiteral("MQTT Broker sent a malformed packet to the monitor; the connection is closed"));
        m_pending.clear();
        connection()->dropConnection();
    }
}

void MqttMonitor::handle(const Packet& p)
{
    MqttConnection* c = connection();
    switch (p.type()) {
    case PacketType::Connack: {
        const std::optional<ConnackFields> f = readConnack(p);
        if (!f) return;
        // Tells the connection that the CONNACK awaited since MQTTConnect has arrived.
        if (MqttConnection* c = connection()) c->answered();
        MarkedTimer* ping = keepAliveTimer();
        if (f->returnCode == 0) {
            if (ping && ping->interval() > 0) ping->setEnabled(true); // a keep-alive of 0 runs no timer
            m_acknowledged = 0;
            subscribeNext();
            return;
        }
        if (ping) ping->setEnabled(false);
        if (m_host.banner) m_host.banner(QStringLiteral("Cannot access to MQTT Broker, Please Check your configuration.."));
        // A nonzero return code releases the connection and leaves the ping timer disabled.
        release();
        return;
    }
    case PacketType::Suback: {
        const std::optional<SubackFields> f = readSuback(p);
        if (!f) return;
        // Return codes 0 to 2 are granted QoS levels. A higher code does not advance
        // m_acknowledged, so the later entries are never subscribed.
        if (f->returnCodes.front() > 2) {
            if (m_host.banner)
                m_host.banner(FormatDateTime(QStringLiteral("hh:nn:ss,zzz"), Clock::instance().now()) + QStringLiteral(" Subscribe Topic Error"));
            return; // the chain stops
        }
        ++m_acknowledged;
        subscribeNext();
        return;
    }
    case PacketType::Publish: onPublish(p); return;
    case PacketType::Pubrec:
        // Answers the second step of a QoS 2 exchange: PUBREC with PUBREL, PUBREL with PUBCOMP.
        if (const std::optional<quint16> id = readAck(p)) c->write(writePubrel(*id));
        return;
    case PacketType::Pubrel:
        if (const std::optional<quint16> id = readAck(p)) c->write(writePubcomp(*id));
        return;
    default: return; // PUBACK, PUBCOMP (the monitor never publishes), PINGRESP
    }
}

void MqttMonitor::subscribeNext()
{
    MqttConnection* c = connection();
    // a blank filter is passed over: no SUBACK would come for it
    while (m_acknowledged < int(m_plan.size()) && m_plan[size_t(m_acknowledged)].TopicName.trimmed().isEmpty()) ++m_acknowledged;
    if (!c || m_acknowledged >= int(m_plan.size())) return;
    const SubscriptionPlanEntry& e = m_plan[size_t(m_acknowledged)];
    // An identifier outside 1..65535 becomes 1, and the QoS is clamped to 0..2 (5 becomes 2).
    const quint16 id = e.PacketIdentifier >= 1 && e.PacketIdentifier <= 65535 ? quint16(e.PacketIdentifier) : quint16(1);
    c->write(writeSubscribe(id, e.TopicName, qBound(0, e.RequestedQoS, 2)));
}

void MqttMonitor::onPublish(const Packet& p)
{
    MqttConnection* c = connection();
    const std::optional<PublishFields> f = readPublish(p);
    if (!f) return;
    // The acknowledgement goes out before deciphering, so a payload that is dropped is still
    // acknowledged.
    if (f->qos == 1) c->write(writePuback(f->packetId));
    else if (f->qos == 2) c->write(writePubrec(f->packetId));

    QString text = QString::fromUtf8(f->payload);
    if (m_host.registry) {
        const int entry = m_host.registry->DecryptorList.indexOfName(f->topic);
        bool isNumber = false;
        // A key applies only when DecryptorList has an entry for this exact topic whose value
        // reads as a positive integer; otherwise the payload is shown as UTF-8.
        const int key = entry >= 0 ? m_host.registry->DecryptorList.valueAt(entry).trimmed().toInt(&isNumber) : 0;
        if (isNumber && key > 0) {
            const std::optional<QString> plain = DecryptStr(f->payload, key, m_keys);
            if (!plain) {
                // neither the key nor the payload goes into the log
                FileLog::write(QStringLiteral("MQTT monitor: a payload on topic \"%1\" does not decipher; it is dropped").arg(FileLog::name(f->topic)));
                return;
            }
            text = *plain;
        }
    }
    // An empty payload, or one that deciphers to an empty text, adds no row.
    if (text.isEmpty()) return;
    const QString time = FormatDateTime(QStringLiteral("yy-mm-dd hh:nn:ss,zzz"), Clock::instance().now());
    const int id = f->qos > 0 ? f->packetId : 0;
    // One row per topic, matched exactly: a later message replaces the row's message, id, qos and
    // time.
    for (MonitorRow& r : m_rows) {
        if (r.topic != f->topic) continue;
        r.message = text;
        r.id = id;
        r.qos = f->qos;
        r.time = time;
        emit rowsChanged();
        return;
    }
    m_rows.push_back({f->topic, text, id, f->qos, time});
    emit rowsChanged();
}

} // namespace qr
