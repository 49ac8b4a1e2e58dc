#pragma once
// Set-up of the one MQTT client connection "MQMaster0" from the Broker and
// Subscriptions rows: the subscription plan, the cipher key copies, and the
// decision whether a client is made at all.
#include <QSqlDatabase>
#include <QString>
#include <vector>

namespace qr {

struct SubscriptionPlanEntry {
    QString TopicName;
    int PacketIdentifier = 1;
    int RequestedQoS = 0;
};

// The first Broker row's CONNECT settings, as stored.
struct BrokerConnectSettings {
    QString ClientName;
    QString UserName;
    QString Password; // sent to the broker only; never logged
    bool WillRetain = false;
    bool WillQOS = false; // take the will QoS from QoS
    bool WillFlag = false;
    bool CleanSession = true;
    bool AutoReconnect = true;
    int QoS = 0;
    QString WillTopic;
    QString WillMessage;
};

struct MqttClientPlan {
    bool makeClient = false;          // false: no client, strip charts released at once
    bool BrokerAddressMissing = false;
    QString address;
    int port = 1883;
    int keepAliveSeconds = 60;
    int connectionTimeOutSeconds = 30;
    int CryptoKey1 = 0;
    int CryptoKey2 = 0;
    BrokerConnectSettings connect;
    std::vector<SubscriptionPlanEntry> plan; // ClientSubscribeList topics
    int subscriptionCount = 0;               // SUBSCRIBEs to chain after CONNACK
};

// Reads the rows (writing defaultClientName into rows with an empty
// ClientName) and works out the plan. Throws EDatabaseError.
MqttClientPlan planMqttClient(QSqlDatabase db, const QString& defaultClientName);

// A stable, non-empty client id for this machine.
QString machineClientId();

} // namespace qr
