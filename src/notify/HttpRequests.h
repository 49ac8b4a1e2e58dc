#pragma once
// The HTTP requests of the account's server, shared by the outbox's HTTP
// channels and the account page's cloud test: the address (HTTPS on the TLS
// port), the user agent, the time-out and any extra trusted authorities.
#include <QList>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QString>

namespace qr::notify {

inline const QString UserAgent = QStringLiteral("TALVO Quantrove");
inline const QString CloudUploadPath = QStringLiteral("/apis/upload/datasource");

struct HttpServer {
    QString host;
    int port = 0;
    bool tls = false;
    int timeoutMs = 5000;
    QList<QSslCertificate> extraCas;
};

QNetworkRequest serverRequest(const HttpServer& server, const QString& path, const QString& query = {});

// The cloud upload ("PUT" on CloudUploadPath, a JSON body) with its
// authorisation header.
QNetworkRequest cloudUploadRequest(const HttpServer& server, const QString& authorization);

} // namespace qr::notify
