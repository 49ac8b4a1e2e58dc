#pragma once
// The built-in MQTT broker MQB: a TCP server on the port that TagInit names.
// Until the broker's protocol is built, it only holds the port (so a port
// that cannot be used is found at start) and closes every connection.
#include <QObject>
#include <QString>
#include <QTcpServer>

namespace qr {

class BuiltInBroker : public QObject {
    Q_OBJECT
public:
    explicit BuiltInBroker(QObject* parent = nullptr);

    void setPort(const QString& port) { m_port = port; }
    QString port() const { return m_port; }
    bool listening() const { return m_server.isListening(); }
    // Throws when the port cannot be used.
    void listen();
    void stop();

private:
    QTcpServer m_server;
    QString m_port = QStringLiteral("1883");
};

} // namespace qr
