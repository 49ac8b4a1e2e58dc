#include "registry/ValueProducer.h"

#include "platform/Clock.h"
#include "platform/Notices.h"
#include "text/DateTimeFormat.h"

#include <QHash>
#include <optional>

namespace qr {

namespace {

// The history ID of each name as the logging map gives it (nothing when the
// name is not logged or its ID is no number), kept while the map is
// unchanged: a tick logs thousands of values of the same few names.
class LogIds {
public:
    std::optional<int> of(const ValueList& map, const QString& name)
    {
        if (&map != m_map || map.generation() != m_generation || m_ids.size() >= MaxNames) {
            m_ids.clear();
            m_map = &map;
            m_generation = map.generation();
        }
        auto it = m_ids.constFind(name);
        if (it == m_ids.cend()) it = m_ids.insert(name, lookUp(map, name));
        return *it;
    }

private:
    static std::optional<int> lookUp(const ValueList& map, const QString& name)
    {
        const int i = map.indexOfName(name);
        if (i < 0) return std::nullopt;
        bool ok = false;
        const int id = map.valueAt(i).toInt(&ok);
        return ok ? std::optional<int>(id) : std::nullopt;
    }

    static constexpr qsizetype MaxNames = 100000; // names come from the configuration; a bound all the same

    const ValueList* m_map = nullptr;
    quint64 m_generation = 0;
    QHash<QString, std::optional<int>> m_ids;
};

// The row time stamp: the values of one tick share their moment, so its
// text is made once for each moment the clock reads, not once per value.
const QString& stampOf(double now)
{
    static thread_local double last = -1;
    static thread_local QString text;
    if (now != last || text.isEmpty()) {
        text = FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz"), now);
        last = now;
    }
    return text;
}

} // namespace

void queueHistoryRow(VariableRegistry& registry, const QString& name, const QString& value)
{
    static thread_local LogIds ids;
    const std::optional<int> id = ids.of(registry.SaveDataList, name);
    if (!id) return;
    registry.LogQueue.append({*id, stampOf(Clock::instance().now()), value, 0});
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
