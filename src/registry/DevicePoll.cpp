#include "registry/DevicePoll.h"

#include "common/ValueKind.h"
#include "platform/MarkedTimer.h"
#include "registry/DeviceLink.h"
#include "registry/RegisterConversion.h"
#include "registry/ValueProducer.h"

#include <QHash>
#include <optional>

namespace qr {

namespace {

int messageId(const DeviceLink& link, ReadMessage m)
{
    const DeviceLink::Messages& ids = link.DeviceMessages;
    switch (m) {
    case ReadMessage::MyFC1: return ids.MyFC1;
    case ReadMessage::MyFC2: return ids.MyFC2;
    case ReadMessage::MyFC3: return ids.MyFC3;
    case ReadMessage::MyFC4: return ids.MyFC4;
    case ReadMessage::MyEnCoil: return ids.MyEnCoil;
    case ReadMessage::MyEn16: return ids.MyEn16;
    case ReadMessage::MyEn32: return ids.MyEn32;
    case ReadMessage::None: break;
    }
    return 0;
}

// One batched request: one read message to one device path.
struct Batch {
    QVector<qint64> addresses;
    QHash<int, int> slot; // address -> position in addresses
    BatchResult result;
};

quint64 batchKey(ReadMessage m, int topicId) { return (quint64(int(m) + 1) << 32) | quint32(topicId); }

} // namespace

const QStringList& DevicePoll::timerNames()
{
    static const QStringList names{"TimeStringMB", "TimeCoilMB", "Time16MB", "Time16UMB", "Time32MB",
                                   "Time32UMB", "TimeF32MB", "TimeFloMB", "TimeDblMB", "TimerM1MB"};
    return names;
}

DevicePoll::DevicePoll(VariableRegistry& registry, DeviceLink& link) : m_registry(registry), m_link(link) {}

void DevicePoll::tick(int kind, const MarkedTimer& timer)
{
    if (timer.tag() == tag::Stopped) return;
    auto& records = m_registry.DeviceTables[size_t(kind)];

    if (ValueKind(kind) == ValueKind::AsciiString) {
        // nothing is read for texts; only their publish on change runs
        for (size_t i = 0; i < records.size() && !timer.stopMarked(); ++i)
            m_errors.run(records[i].Notes, [&] { publishOnChange(records[i], int(i), m_registry, m_client); });
        m_registry.ValuesProduced = true;
        return;
    }

    const bool attached = m_link.DeviceServerWindow != 0;
    auto takesPart = [&](const DeviceVariableRecord& r) {
        return r.FunctionCode > 0 && attached && (ValueKind(kind) != ValueKind::Boolean || r.ValueIndex >= 0);
    };

    // 1. every register this tick needs, grouped per message and path
    QHash<quint64, Batch> batches;
    std::vector<RegisterReads> plans(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const DeviceVariableRecord& r = records[i];
        if (!takesPart(r)) continue;
        plans[i] = planRegisterReads(kind, r.ProtocolWidth, r.FunctionCode, r.AddressRegister);
        if (plans[i].message == ReadMessage::None) continue;
        Batch& b = batches[batchKey(plans[i].message, r.TopicID)];
        for (int a : plans[i].addresses) {
            if (b.slot.contains(a)) continue;
            b.slot.insert(a, int(b.addresses.size()));
            b.addresses.push_back(a);
        }
    }
    // 2. one round trip per batch
    for (auto it = batches.begin(); it != batches.end(); ++it) {
        const auto message = ReadMessage(int(it.key() >> 32) - 1);
        const int topicId = int(quint32(it.key()));
        it->result = m_link.readBatch(messageId(m_link, message), topicId, QVector<int>(it->addresses.begin(), it->addresses.end()));
    }
    // 3. each record from its answers; a record without all its answers keeps its old value
    QVector<quint32> answers;
    for (size_t i = 0; i < records.size(); ++i) {
        if (timer.stopMarked()) break;
        DeviceVariableRecord& r = records[i];
        if (!takesPart(r)) continue;
        answers.clear();
        bool complete = true;
        if (plans[i].message != ReadMessage::None) {
            const Batch& b = batches[batchKey(plans[i].message, r.TopicID)];
            for (int a : plans[i].addresses) {
                const int s = b.slot.value(a, -1);
                if (!b.result.ok() || s < 0 || s >= b.result.values.size() || !b.result.values[s]) {
                    complete = false;
                    break;
                }
                answers.push_back(*b.result.values[s]);
            }
        }
        if (!complete) continue;
        m_errors.run(r.Notes, [&] { pollRecord(kind, r, answers); });
    }
    m_registry.ValuesProduced = true;
}

void DevicePoll::pollRecord(int kind, DeviceVariableRecord& r, const QVector<quint32>& answers)
{
    std::optional<QString> text = registerValueText(kind, r.ProtocolWidth, r.FunctionCode, answers);
    if (!text) return;
    if (r.ValueIndex >= 0) {
        const auto k = ValueKind(kind);
        if (k != ValueKind::Boolean && m_scaler && r.DefaultData.contains(r.Notes))
            text = m_scaler(kind, r.DefaultData, r.Notes, *text);
        m_registry.store(r.ValueIndex, *text);
        if (r.LogEveryUpdate) queueHistoryRow(m_registry, r.Notes, *text);
    }
    const auto& records = m_registry.DeviceTables[size_t(kind)];
    publishOnChange(r, int(&r - records.data()), m_registry, m_client);
}

} // namespace qr
