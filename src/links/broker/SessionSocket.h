#pragma once
// One connection of the built-in broker on a plain non-blocking descriptor,
// watched through the broker's SocketPoller. It reads a slice at a time
// (what a slice does not hold waits in the kernel, where TCP holds the
// client back), writes at once what the kernel takes and keeps only the
// rest; a connection costs no buffer while it has nothing waiting.
#include "links/broker/SocketPoller.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>
#include <functional>

namespace qr::broker {

class SessionSocket final : private SocketPoller::Watcher {
public:
    // Takes the accepted descriptor; readCap: the bytes held for the
    // session before it reads them.
    SessionSocket(int fd, SocketPoller& poller, qint64 readCap);
    ~SessionSocket();
    SessionSocket(const SessionSocket&) = delete;
    SessionSocket& operator=(const SessionSocket&) = delete;

    // Bytes arrived (take them with readAll), and the peer ended the
    // connection or it failed; neither is called for a close of this side.
    // What the peer sent before it ended can still be taken after.
    void setReadyRead(std::function<void()> f) { m_readyRead = std::move(f); }
    void setDisconnected(std::function<void()> f) { m_disconnected = std::move(f); }

    QHostAddress peerAddress() const { return m_peer; }
    quint16 peerPort() const { return m_peerPort; }
    void setReceiveBufferSize(int bytes);
    QAbstractSocket::SocketState state() const { return m_state; }

    QByteArray readAll();
    qint64 bytesAvailable() const { return m_in.size(); }
    void write(const QByteArray& bytes);
    qint64 bytesToWrite() const { return m_out.size() - m_outAt; }

    // Closes once what is written went out; at once when nothing waits.
    void disconnectFromHost();
    // Closes at once; what waits is dropped.
    void abort();

private:
    void ready(SocketPoller::Ready r) override;
    void readable();
    void flush();
    void peerGone();
    void finish();
    void watch();

    int m_fd = -1;
    SocketPoller& m_poller;
    quint64 m_token = 0;
    qint64 m_readCap;
    QAbstractSocket::SocketState m_state = QAbstractSocket::ConnectedState;
    QHostAddress m_peer;
    quint16 m_peerPort = 0;
    QByteArray m_in;  // read, not taken yet
    QByteArray m_out; // not taken by the kernel yet, from m_outAt
    qsizetype m_outAt = 0;
    std::function<void()> m_readyRead;
    std::function<void()> m_disconnected;
};

} // namespace qr::broker
