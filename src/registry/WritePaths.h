#pragma once
// The two ways an operator's value leaves the dashboard. A device variable's
// value goes into the Korvane server's `items` mailbox and the server writes
// it to the device; the registry learns it when the poll reads it back. A
// program variable's value is published when the variable has a publish
// topic, poked to its DDE item when its source is one, and stored otherwise.
// The toggles, the value boxes and the write dialogs all write through here.
#include "registry/DeviceLink.h"

#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <optional>

namespace qr {

class DdeVariables;
class MqttPublisher;
class VariableRegistry;

class WritePaths {
public:
    static inline const QString DeviceWriteFailedText = QStringLiteral("Cannot Update Data To Device Slave..!");
    // The operator's wait for a dialog's write: room for a write ahead of
    // it on its path and its own (commit, the server's window found, its
    // answer), though not for a long line of other variables' writes.
    static constexpr int DialogWaitLimitMs = 30000;

    explicit WritePaths(VariableRegistry& registry) : m_registry(registry) {}

    // Each may be absent: no device link writes nothing (and says so), no
    // client counts as no MQTT client configured, no DDE work drops the poke.
    void setDeviceLink(DeviceLink* link) { m_device = link; }
    void setPublisher(MqttPublisher* client) { m_client = client; }
    void setDde(DdeVariables* dde) { m_dde = dde; }

    // name: the variable (the `items` row's ItemName). The value goes to the
    // device link's write queue and the call returns at once: the write runs
    // off the main thread, its end is told later on it. A refused write, a
    // server that is not attached or a companion database that fails shows
    // the error box, or calls `failed` instead when given (while context
    // lives: an event's write must not hold its pass with a modal box); a
    // name without an `items` row writes and shows nothing, nor does a value
    // that a newer one of the same variable took the place of in the queue
    // (writer says which may: an operator's toggle gives way only to the
    // operator's newer value, an event's to any newer one).
    void WriteDeviceValue(const QString& name, const QString& value, DeviceLink::Writer writer,
                          QObject* context = nullptr, std::function<void()> failed = {});
    // The operator's write dialogs: the same write, waited for with the busy
    // cursor while the event loop runs on (the broker, the ticks, painting;
    // no input), for a bounded time; then the error box when it failed. A
    // value still waiting in the queue when the time is up is taken out of
    // it: what the box says is what the device got. No newer value takes its place in the queue (a peer's
    // is written after it), so what is told is its own write's end.
    void WriteDeviceValueAndWait(const QString& name, const QString& value);
    // The device variable's `items` row (path and register); none without a
    // device link or a row, and then the write dialogs cannot write.
    std::optional<DeviceItemPlace> deviceItem(const QString& name) const;

    // source: the item row's copy of the variable's ScalingSource. Publishes
    // with QoS 0 and no retain, then stores; a client that exists but is not
    // connected gets the WARNING notice and nothing is stored.
    void WriteProgramValue(const QString& name, const QString& value, const QString& source);

    // Where an event's write publishes a variable: the topic with
    // MQTTPublish's packet identifier, DUP, QoS and RETAIN.
    struct PublishTarget {
        QString topic;
        int packetId = 1;
        int dup = 0;
        int qos = 0;
        int retain = 0;
    };
    // An event's write to a published program variable: the value is only
    // published, not stored. A client that exists but is not connected gets
    // the WARNING notice; without a client the value is stored when
    // storeWithoutClient is set, else nothing happens.
    void PublishOnly(const QString& name, const QString& value, const PublishTarget& target, bool storeWithoutClient);
    // An event's write to a program variable that is not published: a DDE
    // source ("=" service "|" topic "!" item) is poked; any other source
    // starting with "=" stores the value only when storeUnderFormula is set;
    // every other source stores it.
    void PokeOrStore(const QString& name, const QString& value, const QString& source, bool storeUnderFormula);
    // An event's write to a program variable in a pop-up window: published
    // to the topic of TopicNameList (QoS 0, no retain) when it has one, else
    // poked or stored.
    void PublishOrStore(const QString& name, const QString& value, const QString& source);

    // The store convention for one operator value: nothing when the name has
    // no entry.
    void store(const QString& name, const QString& value);

private:
    VariableRegistry& m_registry;
    DeviceLink* m_device = nullptr;
    MqttPublisher* m_client = nullptr;
    DdeVariables* m_dde = nullptr;
};

// The WARNING notice of an operator value that the broker could not take.
void showOperatorCannotPublishNotice();

// The variable's MQTT monitor row (MQTTTopics, the first by TopicID whose
// Notes is the name, ignoring case) as a publish target: PublishName,
// MessageID, DUP, QOS, Retain. None when there is no such row. Throws
// EDatabaseError.
std::optional<WritePaths::PublishTarget> readTopicRow(const QSqlDatabase& db, const QString& variable);

} // namespace qr
