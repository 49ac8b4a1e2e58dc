#pragma once
// The HTTP side of a REST grid: the client "JSonSrvr" + ID (server, port,
// TLS, poll interval and the request state kept in Retries) and its data
// request "DataSrvr" + ID, which posts one GET at a time through a
// QNetworkAccessManager and reports the complete answer, or the failure to
// reach the server, on the main thread.
#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <functional>

class QNetworkAccessManager;

namespace qr::rest {

// Answers larger than this are dropped: the grid is a view of a service, not
// a download.
inline constexpr qint64 MaxAnswerBytes = 32 * 1024 * 1024;

class RestHttpClient : public QObject {
    Q_OBJECT
public:
    explicit RestHttpClient(QObject* parent = nullptr) : QObject(parent) {}

    QString ServerAddr;
    QString ServerPort;
    bool UseSSL = false;
    int PollInterval = 0;
    // The request state: 0 idle, -1 connecting, 1 or more a request in
    // flight, 999 the answer of a fetch-once grid has arrived.
    int Retries = 0;

    // A connection is opened with the request it carries; the client counts
    // as connected from the connect call until the answer or a failure.
    bool connected() const { return m_connected; }
    void connectToServer() { m_connected = true; }
    void setConnected(bool on) { m_connected = on; }

    // LastRequestTick before the request in flight was posted: a request
    // that never reached the server does not count for the spacing.
    qint64 tickBeforeRequest = 0;

private:
    bool m_connected = false;
};

struct RestRequestHeaders {
    QString path;  // "/" and the escaped path
    QString query; // without "?"
    QString userName, password;
};

class RestDataRequest : public QObject {
    Q_OBJECT
public:
    RestDataRequest(QNetworkAccessManager& network, RestHttpClient* client, QObject* parent = nullptr);
    ~RestDataRequest() override;

    RestHttpClient* client() const { return m_client; }
    // Extra trusted certificate authorities for HTTPS servers.
    void setExtraCaCertificates(const QList<QSslCertificate>& cas) { m_extraCas = cas; }

    // The URL a request goes to (invalid when the server or port is unusable).
    QUrl url(const RestRequestHeaders& h) const;
    // Posts the GET; a request still in flight is dropped first.
    void post(const RestRequestHeaders& h);
    // Drops the request in flight, if any, without an answer.
    void skipPending();
    bool pending() const { return m_reply != nullptr; }

    // The complete answer (status code and body) of the request in flight.
    std::function<void(RestHttpClient&, int status, const QByteArray& body)> onAnswer;
    // The server could not be reached (refused, unknown host, TLS failure),
    // or the answer was dropped as too large (tooLarge).
    std::function<void(RestHttpClient&, bool tooLarge)> onFailure;

private:
    void finished();

    QNetworkAccessManager& m_network;
    QPointer<RestHttpClient> m_client;
    QPointer<QNetworkReply> m_reply;
    QList<QSslCertificate> m_extraCas;
    bool m_tooLarge = false;
};

} // namespace qr::rest
