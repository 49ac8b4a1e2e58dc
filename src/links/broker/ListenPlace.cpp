/*
 * Turns the settings texts into a listen address and port and opens the server socket, with each
 * failure thrown as an AppException of kind ESocketError.
 */
#include "links/broker/ListenPlace.h"

#include "common/AppException.h"

#include <QTcpServer>

namespace qr::broker {

QHostAddress listenAddressOf(const QString& text)
{
    const QString t = text.trimmed();
    QHostAddress address(QHostAddress::Any);
    // An empty text keeps Any; a text that setAddress rejects throws.
    if (!t.isEmpty() && !address.setAddress(t))
        throw AppException(QStringLiteral("ESocketError"), QStringLiteral("the listen address \"%1\" is no IP address").arg(t));
    return address;
}

quint16 listenPortOf(const QString& text)
{
    bool ok = false;
    // Surrounding spaces are allowed, so " 1883 " gives 1883, while "0", "70000" or "abc" throw,
    // and the message quotes the untrimmed text.
    const int port = text.trimmed().toInt(&ok);
    if (!ok || port <= 0 || port > 65535)
        throw AppException(QStringLiteral("ESocketError"), QStringLiteral("Invalid port ") + text);
    return quint16(port);
}

void listenOrThrow(QTcpServer& server, const QHostAddress& address, quint16 port)
{
    if (server.listen(address, port)) return;
    // Only an address this machine lacks gets its own message; every other failure passes on Qt's
    // errorString.
    if (server.serverError() == QAbstractSocket::SocketAddressNotAvailableError)
        throw AppException(QStringLiteral("ESocketError"),
                           QStringLiteral("the address %1 is not an address of this machine").arg(address.toString()));
    throw AppException(QStringLiteral("ESocketError"), server.errorString());
}

} // namespace qr::broker
