// PUBLISH from a client: a user who may write sets a variable, either through
// a subscribed topic (converted as the MQTT client converts what it
// receives) or by naming the variable directly; the value is stored, queued
// for the history, forwarded to the external broker under the variable's
// publish topic and written to the device. The acknowledgement goes out
// whatever the permission.
#include "common/AppException.h"
#include "links/BuiltInBroker.h"
#include "links/mqtt/Acks.h"
#include "links/mqtt/Publish.h"
#include "links/mqtt/PublishIngest.h"
#include "platform/FileLog.h"
#include "registry/DeviceLink.h"
#include "registry/MqttPublisher.h"
#include "registry/ValueProducer.h"
#include "registry/VariableRegistry.h"

namespace qr {

using broker::BrokerSession;

void BuiltInBroker::handlePublish(BrokerSession& s, const mqtt::Packet& p)
{
    s.row.messageType = 3;
    const std::optional<mqtt::PublishFields> f = mqtt::readPublish(p);
    if (!f) return closeSession(s, QStringLiteral("a malformed PUBLISH"));
    if (f->qos > 0 && f->packetId == 0) return closeSession(s, QStringLiteral("a PUBLISH with packet identifier 0"));
    // wildcards name no topic to publish to, and a NUL is no character of a topic
    if (f->topic.contains(QLatin1Char('+')) || f->topic.contains(QLatin1Char('#')) || f->topic.contains(QChar(0)))
        return closeSession(s, QStringLiteral("a PUBLISH to a topic with a wildcard or a NUL"));
    ingest(s, f->topic, f->payload);
    if (f->qos == 1) write(s, mqtt::writePuback(f->packetId));
    else if (f->qos == 2) write(s, mqtt::writePubrec(f->packetId));
}

// A refused write is told once per session and variable, so a client that
// keeps trying does not fill the log.
void BuiltInBroker::refuseWrite(BrokerSession& s, const QString& variable, const QString& why)
{
    if (s.refusedWrites.contains(variable)) return;
    s.refusedWrites.insert(variable);
    FileLog::write(QStringLiteral("MQTT Broker refused the write of %1 by %2 (user \"%3\"): %4")
                       .arg(FileLog::name(variable), s.row.caption, FileLog::name(s.row.userName), why));
}

void BuiltInBroker::ingest(BrokerSession& s, const QString& topic, const QByteArray& payload)
{
    if (!m_host.registry) return;
    VariableRegistry& r = *m_host.registry;
    QString variable;
    QString value;
    QString plain; // the payload as forwarded: deciphered, not scaled
    const int entry = r.RequestList.indexOfName(topic);
    if (entry >= 0) {
        // a subscribed topic
        variable = r.IsiRequest(entry);
        if (r.indexOf(variable) < 0) return;
        if (!s.canWrite) return refuseWrite(s, variable.trimmed(), QStringLiteral("its user may not write"));
        if (!m_ingest) return;
        bool produced = true;
        const std::optional<QString> v = m_ingest->convert(entry, variable, payload, produced, &plain);
        if (!v) return; // undecipherable, no JSON object or member, a broken formula
        value = v->trimmed();
    } else {
        // a direct write, refused for a read-only variable and the operator entry
        if (r.indexOf(topic) < 0) return;
        const QString name = topic.trimmed();
        if (!s.canWrite) return refuseWrite(s, name, QStringLiteral("its user may not write"));
        if (name.compare(OperatorEntryName, Qt::CaseInsensitive) == 0)
            return refuseWrite(s, name, QStringLiteral("the operator entry is not written from outside"));
        const broker::CatalogVariable* row = m_catalog.find(name);
        if (row && row->readOnly) return refuseWrite(s, name, QStringLiteral("the variable is read-only"));
        plain = QString::fromUtf8(payload);
        value = plain.trimmed();
        variable = name;
    }
    if (value.isEmpty()) return;
    const int t = r.indexOf(variable.trimmed());
    if (t < 0) return;
    r.CurrentValues.beginUpdate();
    r.PreviousValues.beginUpdate();
    r.store(t, value);
    r.PreviousValues.endUpdate();
    r.CurrentValues.endUpdate();
    r.ValuesProduced = true;
    queueHistoryRow(r, r.IsiTopik(t), value);
    forward(r.IsiTopik(t), plain);
    writeDevice(r.IsiTopik(t), topic, plain);
}

void BuiltInBroker::forward(const QString& variable, const QString& payload)
{
    if (!m_host.publisher) return;
    const VariableRegistry& r = *m_host.registry;
    const int e = r.TopicNameList.indexOfName(variable);
    if (e < 0) return;
    const QString topic = r.IsiTopicName(e).trimmed();
    if (topic.isEmpty()) return;
    switch (m_host.publisher->state()) {
    case MqttPublisher::State::NoClient: return;
    case MqttPublisher::State::Disconnected: m_notices.cannotForward(); return;
    case MqttPublisher::State::Connected: break;
    }
    try {
        m_host.publisher->publish(topic, payload, 1, 0, 0, 0);
    } catch (const AppException& e) {
        // a value that the topic's payload template cannot take; the value stays stored
        FileLog::write(QStringLiteral("MQTT Broker could not forward %1 to \"%2\": %3").arg(FileLog::name(variable), FileLog::name(topic), e.message()));
    }
}

// The write waits in the device link's queue, off the main thread: a
// device that is slow or silent never holds the broker's other sessions. A
// newer value of the variable (the client's own or another's) may take its
// place there: the device ends with the newest, and only a failure of that
// one is told. The operator's values are never replaced by it.
void BuiltInBroker::writeDevice(const QString& variable, const QString& topic, const QString& payload)
{
    DeviceLink* link = m_host.deviceLink;
    if (!link || !link->DeviceLinkWanted) return;
    const VariableRegistry& r = *m_host.registry;
    link->write(variable, r.IsiData(r.indexOf(variable)), DeviceLink::Writer::Peer, this, [this, variable, topic, payload](const DeviceLink::WriteResult& w) {
        switch (w.outcome) {
        case DeviceLink::WriteOutcome::Written:
        case DeviceLink::WriteOutcome::NoItem:
        case DeviceLink::WriteOutcome::Superseded: return;
        case DeviceLink::WriteOutcome::DatabaseError:
            FileLog::write(QStringLiteral("MQTT Broker write of %1: %2").arg(FileLog::name(variable), w.error));
            [[fallthrough]];
        case DeviceLink::WriteOutcome::Failed: m_notices.deviceWriteFailed(topic, payload); return;
        }
    });
}

} // namespace qr
