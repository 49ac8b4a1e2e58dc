#pragma once
// The ten device poll timers: every 100 ms each reads its kind's device
// variables from the companion server, converts the registers, scales, stores,
// queues history rows and publishes on change, then raises ValuesProduced.
// The reads of one tick are batched per read message and device path into one
// round trip, answered from the server's cache.
#include "registry/MqttPublisher.h"
#include "registry/RecordErrors.h"
#include "registry/VariableRegistry.h"

#include <functional>

namespace qr {

class DeviceLink;
class MarkedTimer;

class DevicePoll {
public:
    // Scaling formula evaluation for a kind: (kind, formula, name, raw value
    // text) -> value text ("0" when the formula fails).
    using Scaler = std::function<QString(int kind, const QString& formula, const QString& name, const QString& raw)>;

    DevicePoll(VariableRegistry& registry, DeviceLink& link);

    void setScaler(Scaler scaler) { m_scaler = std::move(scaler); }
    void setPublisher(MqttPublisher* client) { m_client = client; }

    // One tick of the kind's timer (its Tag is the stop marker).
    void tick(int kind, const MarkedTimer& timer);

    // The timer names in value-kind order.
    static const QStringList& timerNames();

private:
    void pollRecord(int kind, DeviceVariableRecord& r, const QVector<quint32>& answers);

    VariableRegistry& m_registry;
    DeviceLink& m_link;
    Scaler m_scaler;
    MqttPublisher* m_client = nullptr;
    RecordErrors m_errors;
};

} // namespace qr
