#include "registry/DevicePoll.h"
#include "registry/FormulaRows.h"

#include "common/ValueKind.h"
#include "platform/MarkedTimer.h"
#include "registry/DeviceLink.h"
#include "registry/ValueProducer.h"

#include <QHash>

#include <algorithm>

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

quint64 batchKey(ReadMessage m, int topicId) { return (quint64(int(m) + 1) << 32) | quint32(topicId); }

} // namespace

const QStringList& DevicePoll::timerNames()
{
    static const QStringList names{"TimeStringMB", "TimeCoilMB", "Time16MB", "Time16UMB", "Time32MB",
                                   "Time32UMB", "TimeF32MB", "TimeFloMB", "TimeDblMB", "TimerM1MB"};
    return names;
}

DevicePoll::DevicePoll(VariableRegistry& registry, DeviceLink& link)
    : m_registry(registry),
      m_link(link),
      m_reads(std::make_unique<DeviceReads>(link.programFolder(), DeviceLink::ServerTitle, DeviceLink::ReadBoundMs))
{
}

DevicePoll::~DevicePoll() = default;

DevicePoll::ReadPlan& DevicePoll::planFor(int kind)
{
    const auto& records = m_registry.DeviceTables[size_t(kind)];
    const bool boolean = ValueKind(kind) == ValueKind::Boolean;
    auto fieldsOf = [&](const DeviceVariableRecord& r) {
        // The Boolean timer reads only variables that have a value entry.
        return ReadPlan::Fields{r.ProtocolWidth, r.TopicID, r.FunctionCode, r.AddressRegister,
                                r.FunctionCode > 0 && (!boolean || r.ValueIndex >= 0)};
    };
    ReadPlan& plan = m_plans[size_t(kind)];
    bool current = plan.fields.size() == records.size();
    for (size_t i = 0; current && i < records.size(); ++i) current = plan.fields[i] == fieldsOf(records[i]);
    if (current) return plan;

    plan = ReadPlan{};
    plan.fields.reserve(records.size());
    plan.records.resize(records.size());
    QHash<quint64, int> batchIndex;
    std::vector<QHash<int, int>> slotOf; // per batch: address -> position
    for (size_t i = 0; i < records.size(); ++i) {
        const ReadPlan::Fields f = fieldsOf(records[i]);
        plan.fields.push_back(f);
        if (!f.takesPart) continue;
        const RegisterReads reads = planRegisterReads(kind, f.width, f.functionCode, f.address);
        if (reads.message == ReadMessage::None || reads.addresses.size() > 4) continue;
        const quint64 key = batchKey(reads.message, f.topicId);
        auto it = batchIndex.find(key);
        if (it == batchIndex.end()) {
            it = batchIndex.insert(key, int(plan.batches.size()));
            plan.batches.push_back({reads.message, f.topicId, {}});
            slotOf.emplace_back();
        }
        ReadPlan::Batch& b = plan.batches[size_t(*it)];
        QHash<int, int>& positionOf = slotOf[size_t(*it)];
        ReadPlan::Record& rec = plan.records[i];
        rec.batch = *it;
        for (const int a : reads.addresses) {
            auto s = positionOf.find(a);
            if (s == positionOf.end()) {
                s = positionOf.insert(a, int(b.addresses.size()));
                b.addresses.push_back(a);
            }
            rec.positions[size_t(rec.count++)] = *s;
        }
    }
    plan.results.resize(plan.batches.size());
    plan.fresh.assign(plan.batches.size(), false);
    for (ReadPlan::Batch& b : plan.batches) {
        b.messageId = messageId(m_link, b.message);
        b.messageName = m_link.messages().messageName(b.messageId);
    }
    // answers asked for by the plan before this one name other records
    ++m_ticket[size_t(kind)];
    return plan;
}

void DevicePoll::takeAnswers()
{
    m_reads->take(m_answers);
    for (DeviceReads::Answer& a : m_answers) {
        const DeviceReads::Request& r = a.request;
        const quint64 key = outstandingKey(r.kind, r.messageId, r.topicId);
        if (--m_outstanding[key] <= 0) m_outstanding.remove(key);
        // a read sent to a server window the link no longer holds is none of its business
        if (r.attachment != m_link.serverAttachment()) continue;
        // in the order they came, which for a path is the order they were sent
        m_link.noteBatch(r.messageId, r.topicId, r.addresses, a.result);
        ReadPlan& plan = m_plans[size_t(r.kind)];
        if (r.ticket != m_ticket[size_t(r.kind)] || m_link.DeviceServerWindow == 0 || size_t(r.batch) >= plan.batches.size())
            continue;
        plan.results[size_t(r.batch)] = std::move(a.result);
        plan.fresh[size_t(r.batch)] = true;
    }
    m_answers.clear();
}

void DevicePoll::tick(int kind, const MarkedTimer& timer)
{
    takeAnswers();
    if (timer.tag() == tag::Stopped) {
        // what is under way or in now is no news when the timer runs again
        ++m_ticket[size_t(kind)];
        std::fill(m_plans[size_t(kind)].fresh.begin(), m_plans[size_t(kind)].fresh.end(), false);
        return;
    }
    auto& records = m_registry.DeviceTables[size_t(kind)];

    if (ValueKind(kind) == ValueKind::AsciiString) {
        // nothing is read for texts; only their publish on change runs
        for (size_t i = 0; i < records.size() && !timer.stopMarked(); ++i)
            m_errors.run(records[i].Notes, [&] { publishOnChange(records[i], int(i), m_registry, m_client); });
        m_registry.ValuesProduced = true;
        return;
    }

    // Nothing is read while the server is not attached; the pass still counts.
    if (m_link.DeviceServerWindow != 0) {
        ReadPlan& plan = planFor(kind);
        // One round trip per message and path, behind the path's others; a batch
        // whose last read is not answered yet is not asked again, so a path
        // that does not answer holds only its own reads.
        for (size_t b = 0; b < plan.batches.size(); ++b) {
            const ReadPlan::Batch& batch = plan.batches[b];
            int& outstanding = m_outstanding[outstandingKey(kind, batch.messageId, batch.topicId)];
            if (outstanding > 0) continue;
            ++outstanding;
            m_reads->ask({kind, m_ticket[size_t(kind)], m_link.serverAttachment(), int(b), batch.messageName,
                          batch.messageId, batch.topicId, batch.addresses});
        }
        // each record from the answers that came since its last tick; a
        // record without all its answers keeps its old value
        std::array<quint32, 4> answers{};
        for (size_t i = 0; i < records.size() && !timer.stopMarked(); ++i) {
            if (!plan.fields[i].takesPart) continue;
            ReadPlan::Record& p = plan.records[i];
            bool complete = true;
            if (p.batch >= 0) {
                const BatchResult& result = plan.results[size_t(p.batch)];
                complete = plan.fresh[size_t(p.batch)];
                for (int k = 0; complete && k < p.count; ++k) {
                    const int s = p.positions[size_t(k)];
                    complete = result.ok() && s < result.values.size() && result.values[s].has_value();
                    if (complete) answers[size_t(k)] = *result.values[s];
                }
            }
            if (!complete) continue;
            DeviceVariableRecord& r = records[i];
            m_errors.run(r.Notes, [&] { pollRecord(kind, r, p, answers); });
        }
        std::fill(plan.fresh.begin(), plan.fresh.end(), false);
    }
    m_registry.ValuesProduced = true;
}

void DevicePoll::pollRecord(int kind, DeviceVariableRecord& r, ReadPlan::Record& p, const std::array<quint32, 4>& answers)
{
    const bool same = p.converted && std::equal(answers.begin(), answers.begin() + p.count, p.lastAnswers.begin());
    if (!same) {
        p.converted = false; // until the conversion below has finished
        p.lastText = registerValueText(kind, r.ProtocolWidth, r.FunctionCode,
                                       QVector<quint32>(answers.begin(), answers.begin() + p.count));
        p.lastAnswers = answers;
        p.converted = true;
    }
    std::optional<QString> text = p.lastText;
    if (!text) {
        // skipped like a failed read; the line tells the operator why the value does not move
        m_errors.note(r.Notes, QStringLiteral("EInvalidOp"),
                      QStringLiteral("the registers hold no finite number (infinity or NaN); the old value stays"));
        return;
    }
    if (r.ValueIndex >= 0) {
        const auto k = ValueKind(kind);
        if (k != ValueKind::Boolean && m_scaler && scalesByOwnName(r.Notes, r.DefaultData))
            text = m_scaler(kind, r.DefaultData, r.Notes, *text);
        m_registry.store(r.ValueIndex, *text);
        if (r.LogEveryUpdate) queueHistoryRow(m_registry, r.Notes, *text);
    }
    const auto& records = m_registry.DeviceTables[size_t(kind)];
    publishOnChange(r, int(&r - records.data()), m_registry, m_client);
}

} // namespace qr
