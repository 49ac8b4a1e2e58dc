#pragma once
// What every value producer (device poll, DDE, program-variable and clock
// timers, MQTT receive) does after it computed a value text: store it by the
// store convention, queue the history row of a variable logged on every
// update, and publish it when it changed.
#include "registry/MqttPublisher.h"
#include "registry/VariableRecords.h"
#include "registry/VariableRegistry.h"

namespace qr {

// Appends the taglog row of variable `name` (ID from SaveDataList) with the
// current local time. Nothing when the name is not logged on every update.
void queueHistoryRow(VariableRegistry& registry, const QString& name, const QString& value);

// Publish on change: when the record has a publish topic and its stored text
// differs from LastPublished, LastPublished is set first, then the value goes
// to the connected client, or a WARNING notice is shown when the client exists
// but is not connected. A value that changed while disconnected is not sent
// later. packetId is the record's position in its table.
void publishOnChange(VariableRecord& record, int packetId, const VariableRegistry& registry, MqttPublisher* client);
// The same for a value as computed (the clock variables publish it whether or
// not the variable has an entry of its own).
void publishValueOnChange(VariableRecord& record, int packetId, const QString& value, MqttPublisher* client);

// The WARNING notice of a value that could not be published.
void showCannotPublishNotice(const QString& variable, const QString& topic);

} // namespace qr
