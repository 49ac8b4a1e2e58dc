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
    auto requests = std::make_shared<std::vector<DeviceReads::Batch>>();
    requests->reserve(plan.batches.size());
    for (const ReadPlan::Batch& b : plan.batches)
        requests->push_back({m_link.messages().messageName(messageId(m_link, b.message)), b.topicId, b.addresses});
    plan.requests = std::move(requests);
    // answers asked for by the plan before this one name other records
    m_wantedFrom[size_t(kind)] = m_asked[size_t(kind)] + 1;
    return plan;
}

void DevicePoll::tick(int kind, const MarkedTimer& timer)
{
    if (timer.tag() == tag::Stopped) {
        // what is under way now is no news when the timer runs again
        m_wantedFrom[size_t(kind)] = m_asked[size_t(kind)] + 1;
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
        // The answers of the reads an earlier tick asked for, once they are in.
        bool answered = false;
        if (std::optional<DeviceReads::Answer> answer = m_reads->take(kind)) {
            if (answer->ticket >= m_wantedFrom[size_t(kind)] && answer->attachment == m_link.serverAttachment()
                && answer->results.size() == plan.batches.size()) {
                plan.results = std::move(answer->results);
                answered = true;
                for (size_t b = 0; b < plan.batches.size(); ++b) {
                    const ReadPlan::Batch& batch = plan.batches[b];
                    m_link.noteBatch(messageId(m_link, batch.message), batch.topicId, batch.addresses, plan.results[b],
                                     answer->sentAtNs[b], answer->answeredAtNs[b]);
                }
            }
        }
        // one round trip per message and path, on the kind's lane; while the
        // last ones are under way nothing more is asked
        if (!plan.batches.empty() && m_link.DeviceServerWindow != 0
            && m_reads->ask(kind, m_asked[size_t(kind)] + 1, m_link.serverAttachment(), plan.requests))
            ++m_asked[size_t(kind)];
        // each record from its answers; a record without all its answers keeps its old value
        std::array<quint32, 4> answers{};
        for (size_t i = 0; i < records.size() && !timer.stopMarked(); ++i) {
            if (!plan.fields[i].takesPart) continue;
            ReadPlan::Record& p = plan.records[i];
            bool complete = true;
            if (p.batch >= 0) {
                const BatchResult& result = plan.results[size_t(p.batch)];
                complete = answered;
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
