#pragma once
// An SMTP server on 127.0.0.1 (tests/notify/smtp_peer.py over Debian's
// aiosmtpd) that records every message it is given.
#include "peers/PeerProcess.h"
#include "peers/TempDir.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace qr::test {

struct SmtpPeerOptions {
    QString user, password; // a login is required when user is set
    QString cert, key;      // STARTTLS offered (and required for the login)
    bool reject = false;    // every message answered 554
};

class SmtpPeer {
public:
    explicit SmtpPeer(SmtpPeerOptions options = {});
    quint16 port() const { return m_port; }
    // {"from", "to" (list), "data", "tls", "login", "accepted"}, oldest first.
    QList<QJsonObject> messages() const;

private:
    TempDir m_dir{QStringLiteral("smtp")};
    PeerProcess m_process{QStringLiteral("smtp_peer.py")};
    quint16 m_port = 0;
};

} // namespace qr::test
