#pragma once
// One connection of the built-in broker on a plain non-blocking descriptor,
// watched through the broker's SocketPoller. It reads a slice at a time
// (what a slice does not hold waits in the kernel, where TCP holds the
// client back), writes at once what the kernel takes and keeps only the
// rest, in chunks; a connection costs no buffer while it has nothing
// waiting. What the session answers to one read goes out in one write.
#include "links/broker/SocketPoller.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <functional>
#include <memory>

namespace qr::broker {

class SessionSocket final : private SocketPoller::Watcher {
public:
    // Takes the accepted descriptor; readCap: the bytes held for the
    // session before it reads them.
    SessionSocket(int fd, SocketPoller& poller, qint64 readCap);
    ~SessionSocket();
    SessionSocket(const SessionSocket&) = delete;
    SessionSocket& operator=(const SessionSocket&) = delete;

    // Bytes arrived (take them with readAll). The disconnect callback comes
    // when the peer ended the connection or it failed, and when a close of
    // this side that had to wait for its bytes (disconnectFromHost) is done;
    // not for abort, nor for a disconnectFromHost that closes at once (the
    // state is UnconnectedState when it returns). What the peer sent before
    // it ended can still be taken after.
    void setReadyRead(std::function<void()> f) { m_readyRead = std::move(f); }
    void setDisconnected(std::function<void()> f) { m_disconnected = std::move(f); }

    QHostAddress peerAddress() const { return m_peer; }
    quint16 peerPort() const { return m_peerPort; }
    void setReceiveBufferSize(int bytes);
    void setSendBufferSize(int bytes);
    QAbstractSocket::SocketState state() const { return m_state; }

    QByteArray readAll();
    qint64 bytesAvailable() const { return m_in.size(); }
    // While a Gather lives (and inside the read callback) the bytes wait, to
    // leave with the rest of the answers.
    void write(const QByteArray& bytes);
    qint64 bytesToWrite() const { return m_outBytes; }

    // Bytes that several sessions send alike (the push of one value): each
    // session holds a slice of the same block instead of a copy.
    using SharedBytes = std::shared_ptr<const char[]>;
    // Add bytes, or block's bytes [from, to), behind what waits, without
    // sending: sendQueued hands them to the kernel.
    void queue(const QByteArray& bytes);
    void queueShared(const SharedBytes& block, qsizetype from, qsizetype to);
    void sendQueued();

    // Closes once what is written went out; at once when nothing waits.
    void disconnectFromHost();
    // Closes at once; what waits is dropped.
    void abort();
    // When disconnectFromHost began to wait for the bytes (Clock's
    // monotonic milliseconds); -1 unless the socket is closing.
    qint64 closingSinceMs() const { return m_closingSinceMs; }

    // What is written while one lives goes to the kernel in one call when
    // the last of them ends: the answers of one event together.
    class Gather {
    public:
        explicit Gather(SessionSocket& socket);
        ~Gather();
        Gather(const Gather&) = delete;
        Gather& operator=(const Gather&) = delete;

    private:
        SessionSocket& m_socket;
    };

private:
    void ready(SocketPoller::Ready r) override;
    void readable();
    void flush();
    bool send();
    void append(const QByteArray& bytes, qsizetype from);
    void taken(qsizetype n);
    void keepSmallSliceAsCopy();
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
    QByteArray m_in; // read, not taken yet
    // Not taken by the kernel yet: [from, to) of the session's own bytes or
    // of a shared block. Chunks, so that adding to what a client that does
    // not read holds never moves what it holds already.
    struct Chunk {
        QByteArray own;
        SharedBytes block;
        qsizetype from = 0;
        qsizetype to = 0;
        const char* data() const { return (block ? block.get() : own.constData()) + from; }
    };
    QList<Chunk> m_out;
    qint64 m_outBytes = 0; // what m_out's chunks hold
    int m_gathering = 0; // Gathers alive
    qint64 m_closingSinceMs = -1;
    std::function<void()> m_readyRead;
    std::function<void()> m_disconnected;
};

} // namespace qr::broker
