#include "links/BuiltInBroker.h"

#include "common/AppException.h"

#include <QTcpSocket>

namespace qr {

BuiltInBroker::BuiltInBroker(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("MQB"));
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = m_server.nextPendingConnection()) {
            s->disconnectFromHost();
            s->deleteLater();
        }
    });
}

void BuiltInBroker::listen()
{
    bool ok = false;
    const int port = m_port.trimmed().toInt(&ok);
    if (!ok || port <= 0 || port > 65535)
        throw AppException(QStringLiteral("ESocketError"), QStringLiteral("Invalid port ") + m_port);
    if (!m_server.listen(QHostAddress::Any, quint16(port)))
        throw AppException(QStringLiteral("ESocketError"), m_server.errorString());
}

void BuiltInBroker::stop() { m_server.close(); }

} // namespace qr
