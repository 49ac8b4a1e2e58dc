#pragma once
// The HTTP side of a REST grid: the client "JSonSrvr" + ID (server, port,
// TLS, poll interval and the request state kept in Retries) and its data
// request "DataSrvr" + ID, which posts one GET at a time through the
// transfer thread (RestNetwork) and reports the complete answer, or why
// there is none, on the main thread.
#include "links/rest/RestNetwork.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <functional>

namespace qr::rest {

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

// Why a request brought no answer to show.
enum class RequestFailure {
    Unreached, // refused, unknown host, TLS failure, or broken before an answer came
    TooLarge,  // more than MaxAnswerBytes arrived: the transfer was ended there
    CutShort,  // the body ended before its end (closed mid-body, chunks without their end, short of Content-Length)
};

class RestDataRequest : public QObject {
    Q_OBJECT
public:
    RestDataRequest(RestNetwork& network, RestHttpClient* client, QObject* parent = nullptr);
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
    bool pending() const { return m_transfer != 0; }

    // The complete answer (status code and body) of the request in flight.
    std::function<void(RestHttpClient&, int status, const QByteArray& body)> onAnswer;
    // The request brought no answer to show, and why.
    std::function<void(RestHttpClient&, RequestFailure)> onFailure;

private:
    void finished(TransferOutcome outcome);

    QPointer<RestNetwork> m_network;
    QPointer<RestHttpClient> m_client;
    quint64 m_transfer = 0;
    QList<QSslCertificate> m_extraCas;
};

} // namespace qr::rest
