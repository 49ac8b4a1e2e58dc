// The receive side of the client session: framing, CONNACK and the
// subscription chain, acknowledgements, and received PUBLISH packets.
#include "links/mqtt/Acks.h"
#include "links/mqtt/Connack.h"
#include "links/mqtt/MqttClient.h"
#include "links/mqtt/Publish.h"
#include "links/mqtt/Suback.h"
#include "links/mqtt/Subscribe.h"
#include "platform/Clock.h"
#include "platform/FileLog.h"

namespace qr::mqtt {

void MqttClient::MQTTDataReceived(MqttConnection& c)
{
    const QByteArray data = c.readAll();
    m_faults.settle(brokerName(), Clock::instance().monotonicMs());
    std::vector<Packet> packets;
    const PacketFramer::Result framed = m_subscribe.pending.feed(data, packets);
    for (const Packet& p : packets) {
        if (!c.isConnected()) return; // a packet before closed or released the connection
        handlePacket(c, p);
    }
    if (framed == PacketFramer::Result::Malformed) protocolFault(c, QStringLiteral("a malformed remaining length"));
    else if (framed == PacketFramer::Result::TooLarge) protocolFault(c, QStringLiteral("a packet above 256 KiB"));
}

void MqttClient::protocolFault(MqttConnection& c, const QString& what)
{
    if (!c.isConnected()) return;
    m_faults.fault(brokerName(), what, Clock::instance().monotonicMs());
    m_subscribe.pending.clear();
    c.dropConnection();
}

void MqttClient::handlePacket(MqttConnection& c, const Packet& p)
{
    switch (p.type()) {
    case PacketType::Connack: onConnack(c, p); break;
    case PacketType::Suback: onSuback(c, p); break;
    case PacketType::Publish: onPublish(c, p); break;
    case PacketType::Puback:
    case PacketType::Pubrec: {
        const std::optional<quint16> id = readAck(p);
        if (!id) return protocolFault(c, QStringLiteral("a truncated acknowledgement"));
        freeRetransmitTimer(*id);
        m_inFlight.take(*id);
        if (p.type() == PacketType::Pubrec) c.write(writePubrel(*id));
        break;
    }
    case PacketType::Pubrel: {
        const std::optional<quint16> id = readAck(p);
        if (!id) return protocolFault(c, QStringLiteral("a truncated acknowledgement"));
        c.write(writePubcomp(*id));
        break;
    }
    default: break; // PUBCOMP, PINGRESP and anything else
    }
}

void MqttClient::onConnack(MqttConnection& c, const Packet& p)
{
    const std::optional<ConnackFields> f = readConnack(p);
    if (!f) return protocolFault(c, QStringLiteral("a truncated CONNACK"));
    c.answered();
    MarkedTimer* ping = keepAliveTimer();
    if (f->returnCode == 0) {
        colour(Up);
        if (ping && ping->interval() > 0) ping->setEnabled(true); // a keep-alive of 0 runs no timer
        m_faults.accepted(Clock::instance().monotonicMs());
        if (m_lost) m_faults.madeAgain(brokerName(), Clock::instance().monotonicMs());
        m_lost = false;
        sendRefused();
        if (!c.isConnected()) return;
        if (c.PollInterval > 0) subscribeEntry(c, m_subscribe.acknowledged);
        return;
    }
    if (ping) ping->setEnabled(false);
    if (f->returnCode > 5) {
        // A code MQTT reserves: the broker did not take this session either,
        // but it named no cause the configuration could fix; the connection
        // goes as a lost one (red, logged once, retried by the reconnection).
        if (!m_lost)
            FileLog::write(QStringLiteral("MQTT Broker %1 refused the CONNECT with the unknown code %2; the connection is closed")
                               .arg(brokerName())
                               .arg(f->returnCode));
        m_subscribe.pending.clear();
        c.dropConnection();
        return;
    }
    FileLog::write(QStringLiteral("Cannot access to MQTT Broker, Please Check your configuration.."));
    release(c); // the client stays down until the next set-up
}

void MqttClient::subscribeEntry(MqttConnection& c, int index)
{
    const int count = int(m_subscribe.plan.size());
    if (index < 0 || index >= count) return;
    // A filter of blanks only is never subscribed: it is passed over, so the
    // entries after it still get their SUBSCRIBE (no SUBACK would come for it).
    while (index < count && m_subscribe.plan[size_t(index)].TopicName.trimmed().isEmpty()) {
        if (!m_blankTold.contains(index)) {
            m_blankTold.insert(index);
            FileLog::write(QStringLiteral("MQTT subscription %1 has a topic of blanks only; it is skipped").arg(index + 1));
        }
        ++index;
    }
    m_subscribe.acknowledged = qMin(index, qMax(c.PollInterval, 0));
    if (index >= count) return;
    const SubscriptionPlanEntry& e = m_subscribe.plan[size_t(index)];
    // a SUBSCRIBE needs an identifier 1..65535 that no message in flight holds
    quint16 id = 0;
    if (e.PacketIdentifier >= 1 && e.PacketIdentifier <= 65535 && !m_inFlight.contains(quint16(e.PacketIdentifier)))
        id = quint16(e.PacketIdentifier);
    else if (const std::optional<quint16> free = m_inFlight.allocate())
        id = *free;
    else
        return;
    c.write(writeSubscribe(id, e.TopicName, e.RequestedQoS));
}

void MqttClient::onSuback(MqttConnection& c, const Packet& p)
{
    const std::optional<SubackFields> f = readSuback(p);
    if (!f) return protocolFault(c, QStringLiteral("a truncated SUBACK"));
    if (f->returnCodes.front() > 2) {
        FileLog::write(QStringLiteral("Subscribe Topic Error"));
        return;
    }
    const int count = c.PollInterval;
    if (m_subscribe.acknowledged < count - 1) {
        ++m_subscribe.acknowledged;
        subscribeEntry(c, m_subscribe.acknowledged);
    } else {
        m_subscribe.acknowledged = count;
    }
}

void MqttClient::onPublish(MqttConnection& c, const Packet& p)
{
    const std::optional<PublishFields> f = readPublish(p);
    if (!f) return protocolFault(c, QStringLiteral("a malformed PUBLISH"));
    // the acknowledgement goes out whatever happens to the value
    if (f->qos == 1) c.write(writePuback(f->packetId));
    else if (f->qos == 2) c.write(writePubrec(f->packetId));
    m_ingest->ingest(f->topic, f->payload);
}

} // namespace qr::mqtt
