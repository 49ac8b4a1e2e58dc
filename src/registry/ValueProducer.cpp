#include "registry/ValueProducer.h"

#include "platform/Clock.h"
#include "platform/Notices.h"
#include "text/DateTimeFormat.h"

#include <QHash>
#include <optional>
#include <vector>

namespace qr {

namespace {

// The history ID of each name as the logging map gives it (nothing when the
// name is not logged or its ID is no number), kept while the map is
// unchanged: a tick logs thousands of values of the same few names.
class LogIds {
public:
    std::optional<int> of(const ValueList& map, const QString& name)
    {
        if (&map != m_map || map.generation() != m_generation || m_ids.size() >= MaxNames || m_trace.size() >= size_t(MaxNames)) {
            m_ids.clear();
            m_trace.clear();
            m_traceAt.clear();
            m_cursor = 0;
            m_map = &map;
            m_generation = map.generation();
        }
        // Producers pass the same name texts in the same order on every tick:
        // the names are kept in the order first seen, each with its ID, and
        // the name after the last one found is tried first. A name is known
        // by the memory of its text, held here so that no other text can
        // take its place; a text without such memory is looked up by value.
        if (!name.data_ptr().isMutable()) return byName(map, name);
        if (m_cursor < m_trace.size() && sameData(m_trace[m_cursor].name, name)) return m_trace[m_cursor++].id;
        if (const auto at = m_traceAt.constFind(name.constData()); at != m_traceAt.cend()) {
            const Known& k = m_trace[*at];
            if (sameData(k.name, name)) {
                m_cursor = *at + 1;
                return k.id;
            }
        }
        const std::optional<int> id = byName(map, name);
        m_traceAt.insert(name.constData(), m_trace.size());
        m_trace.push_back({name, id});
        m_cursor = m_trace.size();
        return id;
    }

private:
    struct Known {
        QString name;
        std::optional<int> id;
    };

    static bool sameData(const QString& a, const QString& b)
    {
        return a.size() == b.size() && a.constData() == b.constData();
    }

    std::optional<int> byName(const ValueList& map, const QString& name)
    {
        auto it = m_ids.constFind(name);
        if (it == m_ids.cend()) it = m_ids.insert(name, lookUp(map, name));
        return *it;
    }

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
    std::vector<Known> m_trace;              // names in the order first seen
    QHash<const void*, size_t> m_traceAt;    // a name's characters to its place in m_trace
    size_t m_cursor = 0;                     // the place after the last name found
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
    publishValueOnChange(r, packetId, registry.CurrentValues.entry(r.ValueIndex).value, client);
}

void publishValueOnChange(VariableRecord& r, int packetId, const QString& value, MqttPublisher* client)
{
    if (r.PublishName.isEmpty()) return;
    // compare like with like: LastPublished holds at most 255 characters
    if (value.size() <= TextCapacity ? value == r.LastPublished : QStringView(value).left(TextCapacity) == r.LastPublished)
        return;
    r.LastPublished = cutText(value);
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
