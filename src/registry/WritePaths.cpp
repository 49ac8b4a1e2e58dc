#include "registry/WritePaths.h"

#include "common/AppException.h"
#include "platform/Dialogs.h"
#include "platform/FileLog.h"
#include "platform/Notices.h"
#include "platform/SqlExec.h"
#include "registry/DdeVariables.h"
#include "registry/DeviceLink.h"
#include "registry/MqttPublisher.h"
#include "registry/VariableRegistry.h"

namespace qr {

void showOperatorCannotPublishNotice()
{
    Notices::instance().show(QString(), QStringLiteral("<P align=\"center\"><b>WARNING</b></P>\n<br>\n<br>\n"
                                                       "TALVO Quantrove Cannot Publish To Broker"));
}

std::optional<WritePaths::PublishTarget> readTopicRow(const QSqlDatabase& db, const QString& variable)
{
    QSqlQuery q = execSql(db,
                          QStringLiteral("SELECT PublishName, MessageID, DUP, QOS, Retain FROM MQTTTopics "
                                         "WHERE caseless(Notes) = caseless(?) ORDER BY TopicID LIMIT 1"),
                          {variable});
    if (!q.next()) return std::nullopt;
    return WritePaths::PublishTarget{q.value(0).toString(), q.value(1).toInt(), q.value(2).toInt(), q.value(3).toInt(),
                                     q.value(4).toInt()};
}

void WritePaths::WriteDeviceValue(const QString& name, const QString& value, const std::function<void()>& failed)
{
    auto report = [&failed] {
        if (failed) failed();
        else Dialogs::instance().message(BoxKind::Error, DeviceWriteFailedText);
    };
    if (!m_device) {
        report();
        return;
    }
    const DeviceLink::WriteResult r = m_device->write(name, value);
    switch (r.outcome) {
    case DeviceLink::WriteOutcome::Written:
    case DeviceLink::WriteOutcome::NoItem: return;
    case DeviceLink::WriteOutcome::DatabaseError:
        // The operator only learns that the value did not reach the device;
        // the reason goes to the file log.
        FileLog::write(QStringLiteral("Operator write of %1: %2").arg(FileLog::name(name), r.error));
        [[fallthrough]];
    case DeviceLink::WriteOutcome::Failed:
        report();
        return;
    }
}

std::optional<DeviceItemPlace> WritePaths::deviceItem(const QString& name) const
{
    if (!m_device) return std::nullopt;
    return m_device->itemPlace(name);
}

void WritePaths::WriteProgramValue(const QString& name, const QString& value, const QString& source)
{
    const int t = m_registry.TopicNameList.indexOfName(name);
    if (t >= 0) {
        const MqttPublisher::State state = m_client ? m_client->state() : MqttPublisher::State::NoClient;
        if (state == MqttPublisher::State::Disconnected) {
            showOperatorCannotPublishNotice();
            return;
        }
        if (state == MqttPublisher::State::Connected) {
            try {
                m_client->publish(m_registry.IsiTopicName(t), value, 1, 0, 0, 0);
            } catch (const AppException& e) {
                // A value the topic's payload cannot carry: neither sent nor stored.
                FileLog::write(QStringLiteral("Operator write of %1 not published: %2: %3")
                                   .arg(FileLog::name(name), e.className(), e.message()));
                return;
            }
        }
        store(name, value);
        return;
    }
    if (source.startsWith(QLatin1Char('='))) {
        // A DDE item "=" service "|" topic "!" item: the DDE timer pokes it
        // and reads the item back; anything else after "=" is no target.
        if (source.contains(QLatin1Char('|')) && source.contains(QLatin1Char('!')) && m_dde)
            m_dde->requestPoke(source, value);
        return;
    }
    store(name, value);
}

void WritePaths::PublishOnly(const QString& name, const QString& value, const PublishTarget& target, bool storeWithoutClient)
{
    const MqttPublisher::State state = m_client ? m_client->state() : MqttPublisher::State::NoClient;
    if (state == MqttPublisher::State::NoClient) {
        if (storeWithoutClient) store(name, value);
        return;
    }
    if (state == MqttPublisher::State::Disconnected) {
        showOperatorCannotPublishNotice();
        return;
    }
    try {
        m_client->publish(target.topic, value, target.packetId, target.dup, target.qos, target.retain);
    } catch (const AppException& e) {
        FileLog::write(QStringLiteral("Event write of %1 not published: %2: %3")
                           .arg(FileLog::name(name), e.className(), e.message()));
    }
}

void WritePaths::PokeOrStore(const QString& name, const QString& value, const QString& source, bool storeUnderFormula)
{
    if (source.startsWith(QLatin1Char('='))) {
        if (source.contains(QLatin1Char('|')) && source.contains(QLatin1Char('!'))) {
            if (m_dde) m_dde->requestPoke(source, value);
            return;
        }
        if (!storeUnderFormula) return;
    }
    store(name, value);
}

void WritePaths::PublishOrStore(const QString& name, const QString& value, const QString& source)
{
    const int t = m_registry.TopicNameList.indexOfName(name);
    if (t >= 0) PublishOnly(name, value, {m_registry.IsiTopicName(t)}, false);
    else PokeOrStore(name, value, source, true);
}

void WritePaths::store(const QString& name, const QString& value)
{
    m_registry.store(m_registry.indexOf(name), value);
}

} // namespace qr
