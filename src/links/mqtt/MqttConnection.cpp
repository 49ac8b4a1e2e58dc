/*
 * Wraps one QTcpSocket, two paced timers and a single-shot answer wait, and turns the socket's
 * signals into the owner's Events. Two flags decide which event a socket ending becomes: m_wasUp
 * tells a failed connect (onError, then onConnectError or onConnectFail) from the end of a live
 * connection (onDisconnected), and m_closing tells our own close from a lost one. Only a lost
 * connection or a failed connect schedules the reconnection, whose tick calls start() again.
 * configure() supplies the address, port and waits that start() and the timers read.
 */
#include "links/mqtt/MqttConnection.h"

#include "platform/ExceptionGuard.h"

namespace qr::mqtt {

MqttConnection::MqttConnection(const QString& name, QObject* parent)
    : QObject(parent),
      m_reconnect(name + QStringLiteral("Reconnect"), 5000, MarkedTimer::Kind::Paced, this),
      m_connectTimeOut(name + QStringLiteral("ConnectTimeOut"), 30000, MarkedTimer::Kind::Paced, this)
{
    setObjectName(name);
    m_reconnect.setTag(tag::Running);
    m_connectTimeOut.setTag(tag::Running);
    m_reconnect.setHandler([this] { onReconnectTick(); });
    m_connectTimeOut.setHandler([this] { onConnectTimeOut(); });
    // Socket signals reach the handlers through guarded(), and owner events through emitEvent(),
    // so an exception thrown in a handler is caught there and does not leave the Qt event loop.
    connect(&m_socket, &QTcpSocket::connected, this, [this] { guarded([this] { onConnected(); }); });
    connect(&m_socket, &QTcpSocket::disconnected, this, [this] { guarded([this] { onDisconnected(); }); });
    connect(&m_socket, &QTcpSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError e) { guarded([this, e] { onError(e); }); });
    connect(&m_socket, &QTcpSocket::readyRead, this, [this] { emitEvent(m_events.onDataReceived); });
    m_answerWait.setSingleShot(true);
    // A time-out that lands after the connection has already ended raises no onNoAnswer.
    connect(&m_answerWait, &QTimer::timeout, this, [this] {
        if (isConnected()) emitEvent(m_events.onNoAnswer);
    });
}

MqttConnection::~MqttConnection()
{
    // Events are cleared and the socket's signals cut before the abort, so tearing down the socket
    // runs none of the owner's handlers.
    m_events = {};
    m_socket.disconnect(this);
    m_socket.abort();
}

void MqttConnection::emitEvent(const std::function<void()>& f)
{
    if (f) guarded([&f] { f(); });
}

void MqttConnection::start()
{
    m_reconnect.setEnabled(false);
    if (m_socket.state() != QAbstractSocket::UnconnectedState) {
        // m_closing is raised around the abort so an end of the old socket is not taken for a lost
        // connection.
        m_closing = true;
        m_socket.abort();
    }
    m_closing = false;
    m_wasUp = false;
    m_answerWait.stop();
    // qMax keeps a zero or negative setting at a 1 ms wait.
    m_connectTimeOut.setInterval(qMax(1, m_settings.connectTimeOutMs));
    m_connectTimeOut.setEnabled(true);
    m_socket.connectToHost(m_settings.address, m_settings.port);
}

void MqttConnection::write(const QByteArray& bytes)
{
    if (!isConnected()) return;
    m_socket.write(bytes);
}

void MqttConnection::awaitAnswer()
{
    m_answerWait.start(qMax(1, m_settings.connectTimeOutMs));
}

void MqttConnection::closeConnection()
{
    m_answerWait.stop();
    m_reconnect.setEnabled(false);
    m_connectTimeOut.setEnabled(false);
    m_closing = true;
    // Only a connected socket can flush and close gracefully; in any other state no disconnected
    // signal follows, so m_closing is lowered again at once.
    if (m_socket.state() == QAbstractSocket::ConnectedState) {
        m_socket.flush();
        m_socket.disconnectFromHost(); // sends what is still buffered first
    } else {
        m_socket.abort(); // nothing was up: no event follows
        m_closing = false;
    }
}

void MqttConnection::dropConnection()
{
    if (m_socket.state() == QAbstractSocket::UnconnectedState) return;
    // m_closing is left false, so onDisconnected reports onConnectLost and schedules the
    // reconnection.
    m_socket.abort(); // reported through onDisconnected as a lost connection
}

void MqttConnection::setAutoReconnect(bool on)
{
    m_settings.autoReconnect = on;
    if (!on) m_reconnect.setEnabled(false);
}

void MqttConnection::onConnected()
{
    m_connectTimeOut.setEnabled(false);
    m_wasUp = true;
    emitEvent(m_events.onConnect);
}

void MqttConnection::onDisconnected()
{
    m_answerWait.stop();
    if (!m_wasUp) return; // a connect that failed is reported by onError
    m_wasUp = false;
    emitEvent(m_events.onDisconnect);
    if (m_closing) {
        m_closing = false;
        return;
    }
    emitEvent(m_events.onConnectLost);
    scheduleReconnect();
}

void MqttConnection::onError(QAbstractSocket::SocketError error)
{
    if (m_wasUp || m_closing) return; // the end of a connection that was up: onDisconnected
    m_connectTimeOut.setEnabled(false);
    // Only these three errors count as an address error; any other, such as a refused connection,
    // goes to onConnectFail.
    const bool addressError = error == QAbstractSocket::HostNotFoundError || error == QAbstractSocket::NetworkError
                              || error == QAbstractSocket::UnsupportedSocketOperationError;
    failed(addressError);
}

void MqttConnection::onConnectTimeOut()
{
    m_connectTimeOut.setEnabled(false);
    if (isConnected() || m_socket.state() == QAbstractSocket::UnconnectedState) return;
    // m_closing is raised around the abort so the aborted attempt is reported once, as a failed
    // connect, not through onDisconnected.
    m_closing = true;
    m_socket.abort();
    m_closing = false;
    failed(false);
}

void MqttConnection::failed(bool addressError)
{
    emitEvent(addressError ? m_events.onConnectError : m_events.onConnectFail);
    scheduleReconnect();
}

void MqttConnection::scheduleReconnect()
{
    // With automatic reconnection off, the connection stays down until the owner calls start()
    // again.
    if (!m_settings.autoReconnect) return;
    m_reconnect.setInterval(qMax(1, m_settings.reconnectWaitMs));
    m_reconnect.setEnabled(true);
}

void MqttConnection::onReconnectTick()
{
    m_reconnect.setEnabled(false);
    // A connection that is already up skips this attempt.
    if (isConnected()) return;
    emitEvent(m_events.onReconnect);
    start();
}

} // namespace qr::mqtt
