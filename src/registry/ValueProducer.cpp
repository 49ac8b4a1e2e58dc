#include "registry/ValueProducer.h"

#include "platform/Clock.h"
#include "platform/Notices.h"
#include "text/DateTimeFormat.h"

namespace qr {

void queueHistoryRow(VariableRegistry& registry, const QString& name, const QString& value)
{
    const int i = registry.SaveDataList.indexOfName(name);
    if (i < 0) return;
    bool ok = false;
    const int id = registry.IsSaveData(i).toInt(&ok);
    if (!ok) return;
    const QString stamp = FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz"), Clock::instance().now());
    registry.LogQueue.append({id, stamp, value, 0});
}

void showCannotPublishNotice(const QString& variable, const QString& topic)
{
    Notices::instance().show(QString(), QStringLiteral("<P align=\"center\"><b>WARNING</b></P><br><br>"
                                                       "TALVO Quantrove Cannot Publish To Broker<br>iOVariable Name : ")
                                            + variable.toHtmlEscaped() + QStringLiteral("<br>Topic Name : ")
                                            + topic.toHtmlEscaped());
}

void publishOnChange(VariableRecord& r, int packetId, const VariableRegistry& registry, MqttPublisher* client)
{
    if (r.PublishName.isEmpty() || r.ValueIndex < 0) return;
    publishValueOnChange(r, packetId, registry.IsiData(r.ValueIndex), client);
}

void publishValueOnChange(VariableRecord& r, int packetId, const QString& value, MqttPublisher* client)
{
    if (r.PublishName.isEmpty()) return;
    // compare like with like: LastPublished holds at most 255 characters
    const QString cut = cutText(value);
    if (cut == r.LastPublished) return;
    r.LastPublished = cut;
    if (!client) return;
    switch (client->state()) {
    case MqttPublisher::State::Connected: client->publish(r.PublishName, r.LastPublished, packetId, r.DUP, r.QOS, r.Retain); break;
    case MqttPublisher::State::Disconnected:
        showCannotPublishNotice(r.Notes, r.PublishName);
        client->refused(r.PublishName, r.LastPublished, r.DUP, r.QOS, r.Retain);
        break;
    case MqttPublisher::State::NoClient: break;
    }
}

} // namespace qr
