// The publish side of the client session: MQTTPublish with its payload
// template and cipher, the in-flight list and the retransmit timers.
#include "links/mqtt/MqttClient.h"
#include "links/mqtt/PayloadTemplate.h"
#include "links/mqtt/Publish.h"
#include "links/mqtt/PublishPlan.h"
#include "platform/Clock.h"
#include "platform/FileLog.h"
#include "text/NumberText.h"
#include "text/QuotedText.h"

namespace qr::mqtt {

// The caller's identifier is ignored. Nothing is sent when there is no connection, when it is not
// connected or when the topic is blank. For QoS 1 or 2 a free identifier is allocated, and when
// all 65535 are in flight the value is logged and dropped.
void MqttClient::publish(const QString& topic, const QString& value, int, int dup, int qos, int retain)
{
    MqttConnection* c = connection();
    if (!c || !c->isConnected() || topic.trimmed().isEmpty()) return;
    // A fresh value for a topic is sent now, so any held refused value of that topic is dropped
    // and cannot follow it after the next CONNACK.
    if (!m_refused.empty()) m_refused.forget(topic);
    // Any QoS other than 1 or 2, such as 3 or -1, goes out as QoS 0 with identifier 0: no
    // in-flight row and no retransmit timer.
    const int q = qos == 1 || qos == 2 ? qos : 0;
    quint16 id = 0;
    if (q > 0) {
        const std::optional<quint16> free = m_inFlight.allocate();
        if (!free) {
            FileLog::write(QStringLiteral("MQTT: 65535 messages wait for their acknowledgement; \"%1\" is not published")
                               .arg(FileLog::name(topic.trimmed())));
            return;
        }
        id = *free;
    }
    sendPublish(*c, topic, value, id, dup, q, retain);
}

void MqttClient::refused(const QString& topic, const QString& value, int dup, int qos, int retain)
{
    // The value is kept until sendRefused runs after the next accepted CONNACK.
    m_refused.keep({topic, value, dup, qos, retain});
}

void MqttClient::sendRefused()
{
    // take() empties the held list before the loop, and each entry goes through publish() as a new
    // message, so it gets a fresh identifier and is dropped if the connection went down meanwhile.
    for (const RefusedPublishes::Entry& e : m_refused.take()) {
        try {
            publish(e.topic, e.value, 0, e.dup, e.qos, e.retain);
        } catch (const std::exception& error) {
            // the payload template did not take the value; the others still go
            FileLog::write(QStringLiteral("MQTT: the held value of topic \"%1\" is not published: %2")
                               .arg(FileLog::name(e.topic), QString::fromUtf8(error.what())));
        }
    }
}

bool MqttClient::enciphered(const QString& topic) const
{
    // A topic counts as enciphered when it is in EncryptorList and its key text, trimmed, is
    // anything other than "0".
    const int e = m_host.registry->EncryptorList.indexOfName(topic.trimmed());
    return e >= 0 && m_host.registry->IsiEncryptor(e).trimmed() != QLatin1String("0");
}

void MqttClient::sendPublish(MqttConnection& c, const QString& topic, const QString& message, quint16 id, int dup,
                             int qos, int retain)
{
    const VariableRegistry& registry = *m_host.registry;
    // The per-topic plan is cached by topic; its topic text, not the caller's, is used in the
    // in-flight row and in the log lines.
    const PublishPlan& plan = m_publishPlans.of(topic, registry);
    const QString t = plan.topic;
    // without a template the payload is the trimmed value (and needs no clock)
    const QString text = plan.templated ? shapePayload(t, message, registry, Clock::instance().now()) : message.trimmed();
    const int e = plan.encryptor;
    QByteArray payload;
    if (e >= 0) {
        // The key is parsed from the registry text; an empty result ends the send before any
        // in-flight row is recorded, so the allocated identifier stays free.
        const std::optional<QByteArray> wire = EncryptStr(text, StrToInt(registry.IsiEncryptor(e).trimmed()), m_keys);
        if (!wire) {
            FileLog::write(QStringLiteral("MQTT: the payload obfuscation key of topic \"%1\" is outside 1 to 9999; "
                                          "the value is not published")
                               .arg(FileLog::name(t)));
            return;
        }
        payload = *wire;
    } else {
        payload = text.toUtf8();
    }
    writePublishInto(m_packet, plan.topicUtf8, id, payload, dup != 0, qos, retain != 0);
    // The row keeps the raw message, not the payload, so a retransmit shapes and enciphers it
    // again; its DUP of 0 or 1 is what VrTimer2Timer branches on.
    if (qos > 0) m_inFlight.record({id, t, message, qos, dup != 0 ? 1 : 0});
    c.write(m_packet);
    if (qos == 0) return;
    // One timer exists per identifier and is reused; setting the interval and enabling it restarts
    // the full wait, e.g. 30000 ms, for this send.
    MarkedTimer* timer = retransmitTimer(id);
    if (!timer) {
        const QString name = RetransmitPrefix + QString::number(id);
        timer = new MarkedTimer(name, m_retransmitMs, MarkedTimer::Kind::Paced, m_host.window);
        m_host.windowComponents->add(timer, name, 0);
        m_retransmitTimers.insert(id, timer);
        const std::weak_ptr<bool> alive = m_alive;
        // The handler checks the weak pointer, so a tick after the client is destroyed does
        // nothing.
        timer->setHandler([this, alive, timer] {
            if (!alive.expired()) VrTimer2Timer(*timer);
        });
    }
    timer->setInterval(m_retransmitMs);
    timer->setEnabled(true);
}

void MqttClient::freeRetransmitTimer(quint16 id)
{
    // The map entry goes even when the QPointer already reads null.
    MarkedTimer* timer = retransmitTimer(id);
    m_retransmitTimers.remove(id);
    if (!timer) return;
    timer->setEnabled(false);
    // A timer freed from inside its own tick handler is only scheduled for deletion, because its
    // handler is still running.
    m_host.windowComponents->forget(timer);
    // Deleted at once when freed by an acknowledgement: a later deletion
    // would post an event and wake the loop once more for each message.
    if (timer->inHandler()) timer->deleteLater();
    else delete timer;
}

// Example: "TimerOut42" gives identifier 42. A row with DUP 0 is sent again with DUP 1, recorded
// again and its timer re-armed; at the next time-out, DUP 1 gives up with a log line. When an
// acknowledgement has already taken the row, dup is 2 and the timer is only freed.
void MqttClient::VrTimer2Timer(MarkedTimer& timer)
{
    timer.setEnabled(false);
    bool ok = false;
    // A name that does not parse to 1..65535 leaves the timer disabled and does nothing more.
    const int number = timer.objectName().mid(RetransmitPrefix.size()).toInt(&ok);
    if (!ok || number < 1 || number > 65535) return;
    const quint16 id = quint16(number);
    const std::optional<InFlightRow> row = m_inFlight.take(id);
    const int dup = row ? row->DUP : 2;
    auto giveUp = [&] {
        // the value of an obfuscated topic stays out of the log
        const QString shown = enciphered(row->TopicName) ? QStringLiteral("***") : quotedText(row->Message);
        FileLog::write(QStringLiteral("TALVO Quantrove Cannot Publish ") + row->TopicName + QStringLiteral(" With Message ")
                       + shown + QStringLiteral(" to MQTT Broker"));
        freeRetransmitTimer(id);
    };
    if (dup == 0) {
        MqttConnection* c = connection();
        // When the connection is down, the message is given up at once rather than kept for later.
        if (!c || !c->isConnected()) return giveUp();
        try {
            sendPublish(*c, row->TopicName, row->Message, id, 1, row->QoS, 0);
        } catch (...) {
            // take() has already removed the row, so only the timer is left to free before the
            // exception passes on.
            freeRetransmitTimer(id);
            throw;
        }
        // sendPublish records no row when it stops early, as when the key is out of range, so the
        // timer it re-armed is freed here.
        if (!m_inFlight.contains(id)) freeRetransmitTimer(id); // not sent again
    } else if (dup == 1) {
        giveUp();
    } else {
        freeRetransmitTimer(id);
    }
}

} // namespace qr::mqtt
