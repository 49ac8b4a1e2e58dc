#pragma once

#include "peers/PeerProcess.h"
#include "peers/TempDir.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <utility>

namespace qr::test {

struct HttpRequest
{
    QString method;
    QString path; // with the query, as sent
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The first header of that name (ignoring case); empty when there is none.
    QByteArray header(const QByteArray& name) const;
};

// A python HTTP server (tests/peers/http_peer.py) on 127.0.0.1 at a free
// port. It answers from routes and records every request.
//
// Routes: an object whose keys are "METHOD /path?query", "/path?query",
// "METHOD /path", "/path" or "*" (looked up in that order) and whose values
// are a response or a list of responses served in turn (the last repeats):
//   {"status": 200, "headers": {"Content-Type": "text/plain"},
//    "body": "text or any JSON value", "delay": 0.5}
// A response with "mode" sends its body as no sound server does: "endless"
// (chunks for as long as the client reads), "cut-chunked" (a chunk, then
// the connection closes without the closing chunk), "cut-length" (half of
// the announced Content-Length, then closes) or "drip" (a byte every
// "drip" seconds).
// Anything else is answered 404.
class HttpPeer
{
public:
    explicit HttpPeer(const QJsonObject& routes = {});
    ~HttpPeer();
    HttpPeer(const HttpPeer&) = delete;
    HttpPeer& operator=(const HttpPeer&) = delete;

    // Takes effect from the next request; lists of responses start over.
    void setRoutes(const QJsonObject& routes);

    QString host() const { return QStringLiteral("127.0.0.1"); }
    quint16 port() const { return m_port; }
    QUrl url(const QString& pathAndQuery = QStringLiteral("/")) const;

    // Every request so far, oldest first (a request is recorded before it is
    // answered).
    QList<HttpRequest> requests() const;
    void clearRequests();

    void start(); // on the same port again after stop(); bounded (60 s)
    // Serves HTTPS from now on with this certificate and key (PEM files);
    // restarts the server on the same port.
    void useTls(const QString& certFile, const QString& keyFile);
    void stop();
    bool isRunning() { return m_process.isRunning(); }

private:
    TempDir m_dir{QStringLiteral("http")};
    PeerProcess m_process{QStringLiteral("http_peer.py")};
    quint16 m_port = 0;
    QString m_cert, m_key;
};

} // namespace qr::test
