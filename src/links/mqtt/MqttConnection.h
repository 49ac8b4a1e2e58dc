#pragma once
// The MQTT client's TCP connection "MQMaster" + number: a component of the
// data module, found by name. It connects, writes and reads bytes and tells
// its owner what happened through the events below, each run on the main
// thread under the exception guard. With automatic reconnection it tries
// again 5 s after a connect error, a failed connect or a lost connection.
#include "platform/MarkedTimer.h"

#include <QObject>
#include <QTcpSocket>
#include <QTimer>
#include <functional>

namespace qr::mqtt {

class MqttConnection : public QObject {
    Q_OBJECT
public:
    struct Settings {
        QString address;           // trimmed host name or address
        quint16 port = 1883;
        int connectTimeOutMs = 30000;
        bool autoReconnect = true;
        int reconnectWaitMs = 5000;
    };

    // The handlers the owner binds (MQTTConnect, MQTTDisconnect, ...).
    struct Events {
        std::function<void()> onConnect;      // the TCP connection is up
        std::function<void()> onDisconnect;   // a connection that was up ended
        std::function<void()> onConnectError; // the address could not be used
        std::function<void()> onConnectFail;  // refused or timed out
        std::function<void()> onConnectLost;  // ended without our close
        std::function<void()> onReconnect;    // a reconnection attempt starts
        std::function<void()> onDataReceived; // bytes are ready to read
        std::function<void()> onNoAnswer;     // the broker left our CONNECT unanswered
    };

    explicit MqttConnection(const QString& name, QObject* parent = nullptr);
    ~MqttConnection() override;

    void configure(const Settings& s) { m_settings = s; }
    const Settings& settings() const { return m_settings; }
    void setEvents(Events events) { m_events = std::move(events); }

    // Starts connecting (a connection already up or underway is dropped first).
    void start();
    bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    // Writes the bytes when connected; nothing otherwise.
    void write(const QByteArray& bytes);
    QByteArray readAll() { return m_socket.readAll(); }

    // Our own close: no "lost" event and no reconnection. Bytes written just
    // before still go out.
    void closeConnection();
    // A close after a protocol fault: reported as a lost connection, so the
    // reconnection (when set) tries again.
    void dropConnection();

    // After the owner's CONNECT the broker must answer within the connect
    // time-out: a broker that takes the connection and never answers would
    // otherwise leave the owner waiting for good. answered() ends the wait;
    // a close or a lost connection ends it too.
    void awaitAnswer();
    void answered() { m_answerWait.stop(); }

    void setAutoReconnect(bool on);
    bool autoReconnect() const { return m_settings.autoReconnect; }

    // The integer properties of the connection component: PollInterval holds
    // the number of subscriptions of the plan.
    int PollInterval = 0;
    int Retries = 0;

    // The reconnection wait, so that tests run it.
    MarkedTimer* reconnectTimer() { return &m_reconnect; }

private:
    void onConnected();
    void onDisconnected();
    void onError(QAbstractSocket::SocketError error);
    void onConnectTimeOut();
    void onReconnectTick();
    void failed(bool addressError);
    void scheduleReconnect();
    void emitEvent(const std::function<void()>& f);

    QTcpSocket m_socket;
    Settings m_settings;
    Events m_events;
    MarkedTimer m_reconnect;
    MarkedTimer m_connectTimeOut;
    QTimer m_answerWait;
    bool m_wasUp = false;    // the current connection reached the connected state
    bool m_closing = false;  // our own close is underway
};

} // namespace qr::mqtt
