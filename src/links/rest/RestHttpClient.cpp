#include "links/rest/RestHttpClient.h"

#include "platform/ExceptionGuard.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>

namespace qr::rest {

RestDataRequest::RestDataRequest(QNetworkAccessManager& network, RestHttpClient* client, QObject* parent)
    : QObject(parent), m_network(network), m_client(client)
{
}

RestDataRequest::~RestDataRequest() { skipPending(); }

QUrl RestDataRequest::url(const RestRequestHeaders& h) const
{
    if (!m_client) return {};
    bool ok = false;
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
    if (QNetworkReply* r = m_reply) {
        m_reply = nullptr;
        r->disconnect(this);
        r->abort();
        r->deleteLater();
    }
}

void RestDataRequest::post(const RestRequestHeaders& h)
{
    skipPending();
    const QUrl target = url(h);
    if (!target.isValid() || target.host().isEmpty()) {
        if (onFailure && m_client) onFailure(*m_client, false);
        return;
    }
    QNetworkRequest request(target);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (!h.userName.isEmpty() || !h.password.isEmpty())
        request.setRawHeader("Authorization",
                             "Basic " + (h.userName + QLatin1Char(':') + h.password).toUtf8().toBase64());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    if (m_client && m_client->UseSSL) {
        // Certificates are always checked; a setting may add trusted authorities.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        if (!m_extraCas.isEmpty()) tls.addCaCertificates(m_extraCas);
        request.setSslConfiguration(tls);
    }
    m_tooLarge = false;
    QNetworkReply* reply = m_network.get(request);
    m_reply = reply;
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64) {
        if (received <= MaxAnswerBytes || reply != m_reply) return;
        m_tooLarge = true;
        reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this] { guarded([this] { finished(); }); });
}

void RestDataRequest::finished()
{
    QNetworkReply* reply = m_reply;
    if (!reply) return;
    m_reply = nullptr;
    reply->deleteLater();
    RestHttpClient* client = m_client;
    if (!client) return;

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (m_tooLarge) {
        if (onFailure) onFailure(*client, true);
        return;
    }
    if (!status.isValid()) {
        // No HTTP answer at all: the server was not reached, or the
        // connection broke before an answer came.
        if (onFailure) onFailure(*client, false);
        return;
    }
    const QByteArray body = reply->readAll();
    if (onAnswer) onAnswer(*client, status.toInt(), body);
}

} // namespace qr::rest
