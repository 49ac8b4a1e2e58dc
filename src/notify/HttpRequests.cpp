/*
 * Builds the requests to the account's server. serverRequest makes the URL from the scheme, host,
 * port, path and optional query, and sets the user agent, the transfer time-out and the extra CA
 * certificates; cloudUploadRequest adds the JSON content type and the authorisation header.
 */
#include "notify/HttpRequests.h"

#include <QSslConfiguration>
#include <QUrl>

namespace qr::notify {

QNetworkRequest serverRequest(const HttpServer& server, const QString& path, const QString& query)
{
    QUrl url;
    url.setScheme(server.tls ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(server.host);
    url.setPort(server.port);
    url.setPath(path, QUrl::TolerantMode);
    // An empty query adds no '?' to the URL.
    if (!query.isEmpty()) url.setQuery(query, QUrl::StrictMode);
    QNetworkRequest r(url);
    r.setRawHeader("User-Agent", UserAgent.toUtf8());
    r.setTransferTimeout(server.timeoutMs);
    // Extra authorities go only into TLS requests, on top of the default configuration; plain HTTP
    // ignores them.
    if (server.tls && !server.extraCas.isEmpty()) {
        QSslConfiguration c = QSslConfiguration::defaultConfiguration();
        c.addCaCertificates(server.extraCas);
        r.setSslConfiguration(c);
    }
    return r;
}

QNetworkRequest cloudUploadRequest(const HttpServer& server, const QString& authorization)
{
    QNetworkRequest r = serverRequest(server, CloudUploadPath);
    r.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    r.setRawHeader("Authorization", authorization.toUtf8());
    return r;
}

} // namespace qr::notify
