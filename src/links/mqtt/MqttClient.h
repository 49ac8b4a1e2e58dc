#pragma once
// The system's one MQTT client session with the external broker: the
// connection "MQMaster0" and its keep-alive timer "PingData0" on the data
// module, the subscription plan, the CONNECT/SUBSCRIBE exchange, the receive
// path into the registry, the publish path with its in-flight list and
// retransmit timers "TimerOut" + identifier on the main window, and the
// colour of the side menu panel that shows the link state (white up, red
// failed or lost, yellow reconnecting).
//
// Everything runs on the main thread; the connection's events and the timers
// reach the handlers below through the exception guard. The components are
// found by name, so a client freed by the quit, the editor or a refused
// CONNACK is simply absent until the next set-up makes it again.
#include "links/MqttClientSetup.h"
#include "links/mqtt/AnswerFaultLog.h"
#include "links/mqtt/Connect.h"
#include "links/mqtt/InFlightList.h"
#include "links/mqtt/MqttConnection.h"
#include "links/mqtt/PacketFramer.h"
#include "links/mqtt/PayloadCipher.h"
#include "links/mqtt/PublishIngest.h"
#include "links/mqtt/PublishPlan.h"
#include "links/mqtt/RefusedPublishes.h"
#include "platform/ComponentList.h"
#include "registry/MqttPublisher.h"

#include <QColor>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>

namespace qr::mqtt {

// What the client needs of the program.
struct MqttClientHost {
    ComponentList* dataComponents = nullptr; // the data module's list ("MQMaster0", "PingData0")
    QObject* dataModule = nullptr;           // their owner
    ComponentList* windowComponents = nullptr; // the main window's list ("TimerOut" + identifier)
    QObject* window = nullptr;
    VariableRegistry* registry = nullptr;
    RunState* state = nullptr;
    ValueList* MainDataNew = nullptr;
    std::function<void(const QColor&)> setPanelMenuColour; // PanelMenu
};

// The subscription plan and, for the connection, its pending received bytes
// and the number of acknowledged subscriptions (the index of the next plan
// entry to subscribe).
struct ClientSubscribeList {
    std::vector<SubscriptionPlanEntry> plan;
    PacketFramer pending{PacketFramer::Options{true, MaxPacketSize}};
    int acknowledged = 0;
};

// CONNECT fields from the Broker row: the user name whenever it is set, the
// password only with it; the will QoS from QoS only when WillQOS is set (1
// otherwise), the will retain only with the will.
ConnectFields connectFieldsFrom(const BrokerConnectSettings& b, int keepAliveSeconds);

class MqttClient : public MqttPublisher {
public:
    static inline const QString ConnectionName = QStringLiteral("MQMaster0");
    static inline const QString ConnectionPrefix = QStringLiteral("MQMaster");
    static inline const QString KeepAliveName = QStringLiteral("PingData0");
    static inline const QString RetransmitPrefix = QStringLiteral("TimerOut");
    static inline const QColor Up = QColor(Qt::white);
    static inline const QColor Failed = QColor(Qt::red);
    static inline const QColor Reconnecting = QColor(Qt::yellow);

    explicit MqttClient(MqttClientHost host);
    ~MqttClient() override;
    MqttClient(const MqttClient&) = delete;
    MqttClient& operator=(const MqttClient&) = delete;

    // Creates (or re-uses) the connection and its keep-alive timer from the
    // plan and starts connecting. When starting raises, the connection is
    // released and the error passes on to the caller.
    void start(const MqttClientPlan& plan);
    // Quit, close and the editor: DISCONNECT on a connected client, the
    // keep-alive timer disabled, the connection freed.
    void stop();

    MqttConnection* connection() const;
    MarkedTimer* keepAliveTimer() const;
    MarkedTimer* retransmitTimer(quint16 id) const;
    const InFlightList& MyLogData() const { return m_inFlight; }
    const ClientSubscribeList& subscribeList() const { return m_subscribe; }
    const CipherKeys& cipherKeys() const { return m_keys; }

    // MqttPublisher: the value producers' view of "MQMaster0". The packet
    // identifier of a QoS 1 or 2 message is allocated here (1..65535, never
    // one in flight); the caller's identifier is not used.
    State state() const override;
    void publish(const QString& topic, const QString& value, int packetId, int dup, int qos, int retain) override;
    void refused(const QString& topic, const QString& value, int dup, int qos, int retain) override;

    // Event handlers of the connection (bound by start()).
    void MQTTConnect(MqttConnection& c);
    void MQTTDisconnect(MqttConnection& c);
    void MQTTConnectError(MqttConnection& c);
    void MQTTConnectFail(MqttConnection& c);
    void MQTTConnectLost(MqttConnection& c);
    void MQTTReconnect(MqttConnection& c);
    void MQTTDataReceived(MqttConnection& c);
    // Keep-alive tick: PINGREQ on "MQMaster" + the timer's Tag when connected.
    void Timer1Timer(MarkedTimer& timer);
    // Retransmit tick of "TimerOut" + identifier: the first time-out sends
    // the message again with DUP set, the second gives up with a log line.
    void VrTimer2Timer(MarkedTimer& timer);

private:
    void handlePacket(MqttConnection& c, const Packet& p); // one received packet
    void onConnack(MqttConnection& c, const Packet& p);
    void onSuback(MqttConnection& c, const Packet& p);
    void onPublish(MqttConnection& c, const Packet& p);
    void subscribeEntry(MqttConnection& c, int index);
    void protocolFault(MqttConnection& c, const QString& what);
    void noAnswer(MqttConnection& c);
    void release(MqttConnection& c);

    void sendRefused();
    QString brokerName() const;
    void sendPublish(MqttConnection& c, const QString& topic, const QString& message, quint16 id, int dup, int qos,
                     int retain);
    bool enciphered(const QString& topic) const;
    void freeRetransmitTimer(quint16 id);
    void colour(const QColor& c);

    MqttClientHost m_host;
    ClientSubscribeList m_subscribe;
    InFlightList m_inFlight;
    QHash<quint16, QPointer<MarkedTimer>> m_retransmitTimers; // the "TimerOut" timers this client made
    CipherKeys m_keys;
    ConnectFields m_connect;
    int m_retransmitMs = 30000;
    std::unique_ptr<PublishIngest> m_ingest;
    PublishPlans m_publishPlans; // per topic: what every publish on it needs
    QByteArray m_packet;         // the last packet written, its buffer reused
    std::shared_ptr<bool> m_alive; // handlers bound to components check it
    RefusedPublishes m_refused;    // sent once after the next accepted CONNACK
    bool m_lost = false;           // the connection was lost and is not made again yet
    AnswerFaultLog m_faults;       // the broker's malformed answers, a line per kind
    QSet<int> m_blankTold;         // plan entries of blanks only, logged once per set-up
};

} // namespace qr::mqtt
