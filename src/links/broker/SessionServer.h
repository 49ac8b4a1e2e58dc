#pragma once
// The broker's listening socket: each accepted connection is handed over as
// its descriptor, for a SessionSocket, with no QTcpSocket (and its socket
// notifiers and buffers) made for it.
#include <QTcpServer>
#include <functional>

namespace qr::broker {

class SessionServer : public QTcpServer {
    Q_OBJECT
public:
    using QTcpServer::QTcpServer;
    void setAccepted(std::function<void(int fd)> accepted) { m_accepted = std::move(accepted); }

protected:
    void incomingConnection(qintptr fd) override;

private:
    std::function<void(int fd)> m_accepted;
};

} // namespace qr::broker
