/*
 * RestDataRequest builds a URL from its client's server, port and TLS settings plus the request
 * headers, and sends one GET at a time through RestNetwork. post drops any transfer still pending
 * before it starts a new one. finished turns the transfer's outcome into a call of onAnswer or
 * onFailure on the main thread.
 */
#include "links/rest/RestHttpClient.h"

#include "platform/ExceptionGuard.h"

#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>

namespace qr::rest {

RestDataRequest::RestDataRequest(RestNetwork& network, RestHttpClient* client, QObject* parent)
    : QObject(parent), m_network(&network), m_client(client)
{
}

// Cancelling here means RestNetwork never delivers to a destroyed request.
RestDataRequest::~RestDataRequest() { skipPending(); }

QUrl RestDataRequest::url(const RestRequestHeaders& h) const
{
    if (!m_client) return {};
    bool ok = false;
    // The port is trimmed and parsed: " 8080 " gives 8080, while "0", "70000" or text gives an
    // empty URL.
    const int port = m_client->ServerPort.trimmed().toInt(&ok);
    QUrl u;
    u.setScheme(m_client->UseSSL ? QStringLiteral("https") : QStringLiteral("http"));
    u.setHost(m_client->ServerAddr.trimmed());
    if (!ok || port <= 0 || port > 65535 || u.host().isEmpty()) return {};
    u.setPort(port);
    u.setPath(h.path, QUrl::TolerantMode);
    if (!h.query.isEmpty()) u.setQuery(h.query, QUrl::TolerantMode);
    return u;
}

void RestDataRequest::skipPending()
{
    const quint64 id = m_transfer;
    // The id is zeroed before the cancel, so pending() is false even when the network is already
    // gone.
    m_transfer = 0;
    if (id && m_network) m_network->cancel(id);
}

void RestDataRequest::post(const RestRequestHeaders& h)
{
    skipPending();
    const QUrl target = url(h);
    if (!target.isValid() || target.host().isEmpty() || !m_network) {
        // An unusable URL fails at once, inside post, as Unreached, and no transfer starts.
        if (onFailure && m_client) onFailure(*m_client, RequestFailure::Unreached);
        return;
    }
    QNetworkRequest request(target);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Basic credentials are sent when either part is set; name "a" and password "b" encode "a:b".
    if (!h.userName.isEmpty() || !h.password.isEmpty())
        request.setRawHeader("Authorization",
                             "Basic " + (h.userName + QLatin1Char(':') + h.password).toUtf8().toBase64());
    // Redirects are not followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    if (m_client && m_client->UseSSL) {
        // Certificates are always checked; a setting may add trusted authorities.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        if (!m_extraCas.isEmpty()) tls.addCaCertificates(m_extraCas);
        request.setSslConfiguration(tls);
    }
    QPointer<RestDataRequest> self(this);
    // The QPointer drops the outcome if this request was deleted before the transfer ended.
    m_transfer = m_network->get(request, [self](TransferOutcome outcome) {
        guarded([&] {
            if (self) self->finished(std::move(outcome));
        });
    });
}

void RestDataRequest::finished(TransferOutcome outcome)
{
    // Cleared before the callbacks, so a callback may post again.
    m_transfer = 0;
    RestHttpClient* client = m_client;
    // With the client gone, the outcome is dropped without a callback.
    if (!client) return;
    switch (outcome.kind) {
    case TransferOutcome::Kind::Answer:
        if (onAnswer) onAnswer(*client, outcome.status, outcome.body);
        return;
    case TransferOutcome::Kind::Unreached:
        if (onFailure) onFailure(*client, RequestFailure::Unreached);
        return;
    case TransferOutcome::Kind::TooLarge:
        if (onFailure) onFailure(*client, RequestFailure::TooLarge);
        return;
    case TransferOutcome::Kind::CutShort:
        if (onFailure) onFailure(*client, RequestFailure::CutShort);
        return;
    }
}

} // namespace qr::rest
