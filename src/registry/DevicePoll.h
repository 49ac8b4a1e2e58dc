#pragma once
// The ten device poll timers: every 100 ms each reads its kind's device
// variables from the companion server, converts the registers, scales, stores,
// queues history rows and publishes on change, then raises ValuesProduced.
// The reads of one tick are batched per read message and device path into one
// round trip, answered from the server's cache. The round trips run on
// DeviceReads' threads, a path's one at a time, never on the main thread: a tick asks for a
// batch's next read once its last one is answered, and stores the answers
// that came since (a later tick's work, so a value is at most a tick or a
// round trip older). Every tick takes whatever answers came, of any kind, so
// a path's failures are noted in the order its reads were sent.
#include "platform/WindowMessages.h"
#include "registry/DeviceReads.h"
#include "registry/MqttPublisher.h"
#include "registry/RecordErrors.h"
#include "registry/RegisterConversion.h"
#include "registry/VariableRegistry.h"

#include <QHash>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qr {

class DeviceLink;
class MarkedTimer;

class DevicePoll {
public:
    // Scaling formula evaluation for a kind: (kind, formula, name, raw value
    // text) -> value text ("0" when the formula fails).
    using Scaler = std::function<QString(int kind, const QString& formula, const QString& name, const QString& raw)>;

    DevicePoll(VariableRegistry& registry, DeviceLink& link);
    // Reads still under way are given up at once; their answers never land.
    ~DevicePoll();

    void setScaler(Scaler scaler) { m_scaler = std::move(scaler); }
    void setPublisher(MqttPublisher* client) { m_client = client; }

    // One tick of the kind's timer (its Tag is the stop marker).
    void tick(int kind, const MarkedTimer& timer);

    // Whether reads a tick of the kind asked for are still under way
    // (their answers land at the first tick after they are in).
    bool readsUnderWay(int kind) const { return m_reads->underWay(kind); }

    // The timer names in value-kind order.
    static const QStringList& timerNames();

private:
    // Which registers a kind's records need and where each answer lands. The
    // record tables change only by a registry rebuild, so the plan is made
    // again only when a record's read fields differ from those it was made
    // for; a tick then costs no allocation per record.
    struct ReadPlan {
        struct Fields {
            int width = 0, topicId = 0, functionCode = 0, address = 0;
            bool takesPart = false;
            bool operator==(const Fields&) const = default;
        };
        struct Batch {
            ReadMessage message = ReadMessage::None;
            int topicId = 0;
            QVector<int> addresses; // each once
            int messageId = 0;
            QString messageName;
        };
        struct Record {
            int batch = -1;                 // -1: no read (the raw number is 0)
            std::array<int, 4> positions{}; // where its answers are in the batch, in use order
            int count = 0;
            // The conversion is a function of the answers alone: registers
            // that did not change since the last tick give the same text.
            std::array<quint32, 4> lastAnswers{};
            bool converted = false;
            std::optional<QString> lastText;
        };
        std::vector<Fields> fields;
        std::vector<Batch> batches;
        std::vector<Record> records;
        std::vector<BatchResult> results; // the latest answer, one per batch
        std::vector<bool> fresh;          // per batch: answered since the kind's last tick
    };

    ReadPlan& planFor(int kind);
    // Takes the answers that came, notes them on the link in their order and
    // hands those still wanted to their kind's plan.
    void takeAnswers();
    static quint64 outstandingKey(int kind, int messageId, int topicId)
    {
        return (quint64(quint8(kind)) << 56) | (quint64(quint32(messageId) & 0xFFFFFF) << 32) | quint32(topicId);
    }
    void pollRecord(int kind, DeviceVariableRecord& r, ReadPlan::Record& p, const std::array<quint32, 4>& answers);

    VariableRegistry& m_registry;
    DeviceLink& m_link;
    Scaler m_scaler;
    MqttPublisher* m_client = nullptr;
    RecordErrors m_errors;
    std::array<ReadPlan, ValueKindCount> m_plans;
    // Per kind: the mark of its current plan, moved on by a rebuild and a
    // stop (answers asked for under another mark name other records or are
    // no news).
    std::array<quint64, ValueKindCount> m_ticket{};
    // Reads asked, answers not taken, per kind, message and path.
    QHash<quint64, int> m_outstanding;
    std::vector<DeviceReads::Answer> m_answers; // reused by takeAnswers
    std::unique_ptr<DeviceReads> m_reads;
};

} // namespace qr
