#pragma once
// What the value producers need of the MQTT client connection "MQMaster0":
// whether it exists and is connected, and MQTTPublish.
#include <QString>

namespace qr {

class MqttPublisher {
public:
    enum class State { NoClient, Disconnected, Connected };
    virtual ~MqttPublisher() = default;
    virtual State state() const = 0;
    // MQTTPublish(topic, value, packet identifier, DUP, QoS, RETAIN). May throw
    // (a value that is no number under a "#" template).
    virtual void publish(const QString& topic, const QString& value, int packetId, int dup, int qos, int retain) = 0;
};

} // namespace qr
