#include "registry/WritePaths.h"

#include "common/AppException.h"
#include "platform/Dialogs.h"
#include "platform/FileLog.h"
#include "platform/Notices.h"
#include "platform/SqlExec.h"
#include "platform/WaitCursor.h"
#include "registry/DdeVariables.h"
#include "registry/DeviceLink.h"
#include "registry/MqttPublisher.h"
#include "registry/VariableRegistry.h"

#include <QEventLoop>
#include <QTimer>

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

namespace {

// True when the operator (or the event's notice) has to learn that the
// value did not reach the device; the reason of a database failure goes to
// the file log.
bool writeFailed(const QString& name, const DeviceLink::WriteResult& r)
{
    switch (r.outcome) {
    case DeviceLink::WriteOutcome::Written:
    case DeviceLink::WriteOutcome::NoItem:
    case DeviceLink::WriteOutcome::Superseded: return false;
    case DeviceLink::WriteOutcome::DatabaseError:
        FileLog::write(QStringLiteral("Operator write of %1: %2").arg(FileLog::name(name), r.error));
        return true;
    case DeviceLink::WriteOutcome::Failed: return true;
    }
    return true;
}

void showDeviceWriteFailed() { Dialogs::instance().message(BoxKind::Error, WritePaths::DeviceWriteFailedText); }

} // namespace

void WritePaths::WriteDeviceValue(const QString& name, const QString& value, DeviceLink::Writer writer, QObject* context,
                                  std::function<void()> failed)
{
    if (!failed) failed = showDeviceWriteFailed;
    if (!m_device) {
        failed();
        return;
    }
    m_device->write(name, value, writer, context, [name, failed](const DeviceLink::WriteResult& r) {
        if (writeFailed(name, r)) failed();
    });
}

void WritePaths::WriteDeviceValueAndWait(const QString& name, const QString& value)
{
    if (!m_device) {
        showDeviceWriteFailed();
        return;
    }
    std::optional<DeviceLink::WriteResult> result;
    {
        const WaitCursor busy;
        QEventLoop loop;
        const quint64 ticket = m_device->write(name, value, DeviceLink::Writer::OperatorConfirmed, &loop,
                                               [&](const DeviceLink::WriteResult& r) {
                                                   result = r;
                                                   loop.quit();
                                               });
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(DialogWaitLimitMs);
        if (!result) loop.exec(QEventLoop::ExcludeUserInputEvents);
        // Writes of a busy path ahead of it may outlast the wait. A value
        // that has not gone out by then is taken back, so the failure the
        // operator is told stays true (the device never gets it behind their
        // back); one already under way ends within the write's own bound.
        if (!result && !m_device->writeQueue().withdraw(ticket)) {
            limit.start(2 * DeviceLink::WriteBoundMs);
            loop.exec(QEventLoop::ExcludeUserInputEvents);
            // the router may have held it at the first look and put it in a line since
            if (!result) m_device->writeQueue().withdraw(ticket);
        }
    }
    if (!result || writeFailed(name, *result)) showDeviceWriteFailed();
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
