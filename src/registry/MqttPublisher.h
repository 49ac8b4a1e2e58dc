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
    // A publish on change that was refused while disconnected; a client may
    // send the newest such value once it is connected again.
    virtual void refused(const QString& topic, const QString& value, int dup, int qos, int retain)
    {
        (void)topic, (void)value, (void)dup, (void)qos, (void)retain;
    }
};

} // namespace qr
