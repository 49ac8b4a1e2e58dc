#pragma once
// The built-in MQTT broker "MQB": a TCP server on the port that TagInit
// names, through which outside MQTT clients log in with a TagUser account,
// subscribe to the system's variables and, when their user may write, set
// them. It does not relay messages between its clients: what they receive
// are the variables, pushed when they change.
//
// Everything runs on the main thread but the password checks of the logins
// (broker/LoginChecks), whose verdicts come back to it. The handler of each packet kind lives
// in broker/ (Handle*.cpp), the push in broker/Push.cpp. A session is closed
// and logged when it breaks the protocol, sends a packet above the size cap,
// stays silent for 1.5 times its keep-alive (or sends no CONNECT in time),
// holds too many filters or does not read what it is sent (or holds the most
// when all the sessions together hold too much unsent); the others are
// served on.
#include "links/broker/BrokerNotices.h"
#include "links/broker/BrokerSession.h"
#include "links/broker/ClientListModel.h"
#include "links/broker/LoginChecks.h"
#include "links/broker/PushPackets.h"
#include "links/broker/RehashStore.h"
#include "links/broker/SessionServer.h"
#include "links/broker/SocketPoller.h"
#include "links/broker/UserTable.h"
#include "links/broker/VariableCatalog.h"
#include "links/mqtt/PayloadCipher.h"
#include "platform/MarkedTimer.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace qr {

class DeviceLink;
class MqttPublisher;
class ValueList;
class VariableRegistry;
struct RunState;

namespace mqtt {
class PublishIngest;
struct Packet;
} // namespace mqtt

// What the broker needs of the program. Every pointer but registry may be
// absent: no publisher forwards nothing, no device link writes nothing.
struct BrokerHost {
    VariableRegistry* registry = nullptr;
    RunState* state = nullptr;
    ValueList* MainDataNew = nullptr;
    std::function<mqtt::CipherKeys()> cipherKeys; // the Broker row's key copies
    MqttPublisher* publisher = nullptr;           // "MQMaster0"
    DeviceLink* deviceLink = nullptr;
    std::function<QSqlDatabase()> database;       // the configuration database
};

class BuiltInBroker : public QObject {
    Q_OBJECT
public:
    static constexpr int PushIntervalMs = 100;
    static constexpr int ClientListRefreshMs = 250;
    static constexpr qint64 InputSliceBytes = 16 * 1024;    // read from one connection per readyRead
    static constexpr qint64 KernelReceiveBytes = 64 * 1024; // the kernel's receive buffer of a connection
    static constexpr qint64 KernelSendBytes = 256 * 1024;   // and its send buffer

    struct Limits {
        int connectWaitMs = 10000;             // a connection must send its CONNECT within this
        qint64 maxUnsentBytes = 8 * 1024 * 1024; // bytes waiting for a session that does not read
        qint64 maxTotalUnsentBytes = 128 * 1024 * 1024; // the same for all sessions together
        int closingWaitMs = 10000;             // a closed session's unsent bytes must leave within this
        int maxFilters = 256;                  // filters one session may hold
        int maxSubscribesPerSecond = 1000;     // SUBSCRIBE and UNSUBSCRIBE packets of one session
        // sessions whose client left while its login was checked, kept to
        // serve what it sent; past this a client that leaves is let go as
        // one that sent nothing (and its check is not run)
        int maxLeftWaiting = 1024;
        // the bytes that the logins waiting for a password check may hold
        // together (their passwords, up to 64 KiB each); past it a CONNECT
        // is answered "server unavailable"
        qint64 maxWaitingLoginBytes = broker::LoginChecks::MaxWaitingBytes;
    };

    explicit BuiltInBroker(QObject* parent = nullptr);
    ~BuiltInBroker() override;

    void setHost(BrokerHost host);
    void setLimits(const Limits& limits)
    {
        m_limits = limits;
        m_logins.setMaxWaitingBytes(limits.maxWaitingLoginBytes);
    }

    void setPort(const QString& port) { m_port = port; }
    QString port() const { return m_port; }
    // Every interface unless set.
    void setListenAddress(const QHostAddress& address) { m_address = address; }
    quint16 serverPort() const { return m_server.serverPort(); }
    QHostAddress serverAddress() const { return m_server.serverAddress(); }
    bool listening() const { return m_server.isListening(); }
    // Reads the variables and the users and starts listening with no session
    // (MQBListenStart).
    // Throws when the port cannot be used.
    void listen();
    // Closes every session and stops listening (MQBListenStop).
    void stop();

    // One push tick over every session in connection order (TimeSendTimer);
    // it also closes silent and overloaded sessions.
    void TimeSendTimer();
    MarkedTimer* pushTimer() { return &m_push; }

    broker::ClientListModel* ClientList() { return &m_clientList; }
    // Copies the sessions' rows into ClientList (its refresh timer does it).
    void refreshClientList();

    // The password checks of the logins (how many run and wait).
    const broker::LoginChecks& logins() const { return m_logins; }
    broker::LoginChecks& logins() { return m_logins; }

    int sessionCount() const;
    const std::vector<std::unique_ptr<broker::BrokerSession>>& sessions() const { return m_sessions; }

private:
    // transport (BuiltInBroker.cpp)
    void MQBConnect(int fd);
    void MQBDisconnect(broker::SessionSocket* socket);
    void MQBDataReceived(broker::SessionSocket* socket);
    void closeSession(broker::BrokerSession& s, const QString& reason, bool abort = false);
    void purge();
    broker::BrokerSession* sessionOf(const broker::SessionSocket* socket) const;
    broker::BrokerSession* sessionOf(quint64 serial) const;
    void serverEvent(broker::SessionSocket* socket, const std::function<void()>& event);
    void handlePacket(broker::BrokerSession& s, const mqtt::Packet& p);
    void write(broker::BrokerSession& s, const QByteArray& bytes);

    // one file per packet kind (broker/Handle*.cpp)
    void handleConnect(broker::BrokerSession& s, const mqtt::Packet& p);
    void loginChecked(const broker::LoginVerdict& v);
    void answerLogin(broker::BrokerSession& s, const broker::LoginVerdict& v);
    void serveHeld(broker::BrokerSession& s);
    void handlePublish(broker::BrokerSession& s, const mqtt::Packet& p);
    void handleSubscribe(broker::BrokerSession& s, const mqtt::Packet& p);
    void handleUnsubscribe(broker::BrokerSession& s, const mqtt::Packet& p);
    void handleAck(broker::BrokerSession& s, const mqtt::Packet& p);
    void handlePingreq(broker::BrokerSession& s, const mqtt::Packet& p);
    void handleDisconnect(broker::BrokerSession& s, const mqtt::Packet& p);

    // PUBLISH ingest (broker/HandlePublish.cpp)
    void ingest(broker::BrokerSession& s, const QString& topic, const QByteArray& payload);
    void refuseWrite(broker::BrokerSession& s, const QString& variable, const QString& why);
    void forward(const QString& variable, const QString& payload);
    void writeDevice(const QString& variable, const QString& topic, const QString& payload);

    // subscriptions (broker/HandleSubscribe.cpp)
    void matchFilter(broker::BrokerSession& s, const QString& filter);
    bool subscribeFlood(broker::BrokerSession& s);
    bool resolve(broker::BrokerSubscription& r) const;

    // push (broker/Push.cpp)
    void push(broker::BrokerSession& s);
    void boundUnsent();
    void dropUnsent(broker::BrokerSession& s, const QString& reason);
    bool appendPush(broker::BrokerSession& s, broker::BrokerSubscription& r, const QString& value, QByteArray& out);

    broker::SessionServer m_server;
    broker::SocketPoller m_poller; // every session's socket
    QString m_port = QStringLiteral("1883");
    QHostAddress m_address = QHostAddress::Any;
    BrokerHost m_host;
    Limits m_limits;
    std::unique_ptr<mqtt::PublishIngest> m_ingest;
    mqtt::CipherKeys m_keys;
    broker::VariableCatalog m_catalog;
    broker::UserTable m_users;
    broker::RehashStore m_rehash; // plain-text passwords replaced by their hashes
    std::vector<std::unique_ptr<broker::BrokerSession>> m_sessions; // connection order
    // the same sessions by socket and by serial: every event of a connection
    // finds its session without a walk over thousands of others
    QHash<const broker::SessionSocket*, broker::BrokerSession*> m_bySocket;
    QHash<quint64, broker::BrokerSession*> m_bySerial;
    quint64 m_nextSerial = 1;
    bool m_purgeQueued = false;
    int m_leftWaiting = 0; // sessions that wait for their login's verdict after their client left
    MarkedTimer m_push;
    broker::PushPackets m_pushPackets; // the tick's pushes that sessions share
    MarkedTimer m_refresh;
    broker::ClientListModel m_clientList;
    broker::LoginChecks m_logins;
    broker::NoticeBoard m_notices;
};

} // namespace qr
