#pragma once
// The MQTT monitor of the variable editor: a second, temporary client with
// the Broker row's settings and the Subscriptions rows, whose received
// messages go into a list (one row per topic, the last message) instead of
// the variables. When it closes, every topic seen is kept in MQTTTopics,
// from which the topic picker offers them.
//
// Its connection "MQMaster0" and keep-alive timer "PingData0" belong to the
// window that shows it and exist only while the monitor is open. The main
// client is stopped while the editor is open, so the two never run together.
#include "links/MqttClientSetup.h"
#include "links/mqtt/Connect.h"
#include "links/mqtt/MqttConnection.h"
#include "links/mqtt/PacketFramer.h"
#include "links/mqtt/PayloadCipher.h"
#include "platform/ComponentList.h"

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

namespace qr {

class Dialogs;
class VariableRegistry;

namespace mqtt {
struct Packet;
}

struct MonitorRow {
    QString topic;
    QString message;
    int id = 0; // packet identifier, 0 for QoS 0
    int qos = 0;
    QString time; // "yy-mm-dd hh:nn:ss,zzz"
};

struct MonitorHost {
    QString connectionName;                        // the configuration database
    const VariableRegistry* registry = nullptr;    // DecryptorList: keys of enciphered topics
    std::function<void(const QString&)> banner;   // the alarm banner PanAlarm
    Dialogs* dialogs = nullptr;
};

class MqttMonitor : public QObject {
    Q_OBJECT
public:
    static inline const QString ConnectionName = QStringLiteral("MQMaster0");
    static inline const QString KeepAliveName = QStringLiteral("PingData0");

    explicit MqttMonitor(MonitorHost host, QObject* parent = nullptr);
    ~MqttMonitor() override;

    bool isOpen() const { return m_open; } // the button's Tag 1
    // "Open MQTT" / "Close MQTT".
    void toggle();
    // Our own end of the monitor (leaving the page or the window): no
    // reconnection, DISCONNECT on a connected client; the topics are kept.
    void shutDown();

    const std::vector<MonitorRow>& rows() const { return m_rows; }
    mqtt::MqttConnection* connection() const { return m_components.findAs<mqtt::MqttConnection>(ConnectionName); }
    MarkedTimer* keepAliveTimer() const { return m_components.findAs<MarkedTimer>(KeepAliveName); }
    int acknowledged() const { return m_acknowledged; }

signals:
    void openChanged(bool open); // the button caption follows
    void rowsChanged();
    void closed(); // the topics are saved: the page shows "Subscribe to topics" and reopens its lists

private:
    void open();
    void close();
    void MQTTConnect();
    void connectFailed();
    void cannotConnect(); // "Cannot Connect To MQTT Broker..!" and the monitor closed
    void noAnswer();
    void MQTTDisconnect();
    void MQTTDataReceived();
    void Timer1Timer();
    void handle(const mqtt::Packet& p);
    void subscribeNext();
    void onPublish(const mqtt::Packet& p);
    void saveTopics();
    void CleanUp();
    void release();
    int subscriptionRows() const;

    MonitorHost m_host;
    ComponentList m_components;
    std::vector<MonitorRow> m_rows;
    std::vector<SubscriptionPlanEntry> m_plan;
    mqtt::PacketFramer m_pending;
    mqtt::ConnectFields m_connect;
    mqtt::CipherKeys m_keys;
    int m_acknowledged = 0;
    bool m_open = false;
    bool m_reachedBroker = false; // this opening's connection was up once
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qr
