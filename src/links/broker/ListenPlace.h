#pragma once
// Where the built-in broker listens, taken from the texts of its settings
// row exactly as the program takes them. The program's start and the line
// `make run` prints about the broker both go through these, so the line can
// never promise a broker the program will not start.
#include <QHostAddress>
#include <QString>

class QTcpServer;

namespace qr::broker {

// An empty text is every interface; anything else must be an IP address
// (a host name such as "localhost" is refused, ESocketError).
QHostAddress listenAddressOf(const QString& text);
// A port from 1 to 65535 (ESocketError "Invalid port ..." otherwise).
quint16 listenPortOf(const QString& text);
// Listens or throws ESocketError naming why not (the port in use, an
// address that is not one of this machine's).
void listenOrThrow(QTcpServer& server, const QHostAddress& address, quint16 port);

} // namespace qr::broker
