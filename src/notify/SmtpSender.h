#pragma once
// One e-mail over SMTP through libcurl: login with the account's user name
// and password, STARTTLS whenever the server offers it (certificates always
// checked; an extra CA file may be trusted besides the system's), plain
// otherwise. Blocking, bounded by its time-outs: call it on a worker thread.
#include "notify/MailAccount.h"

#include <QString>
#include <atomic>

namespace qr::notify {

struct SmtpMessage {
    QString from;
    QString to;       // addresses separated by "," or ";"
    QString cc;
    QString bcc;
    QString subject;
    int priority = 3; // the X-Priority header
    QString body;     // text/plain
};

struct SmtpResult {
    bool ok = false;
    QString error;    // the failure as libcurl names it; never holds the password
};

struct SmtpOptions {
    QString extraCaFile;
    int connectTimeoutMs = 5000;
    int totalTimeoutMs = 30000;
    // When set, the send gives up within about a second of it turning true
    // (its owner is going and must not wait out the time-outs).
    const std::atomic<bool>* stop = nullptr;
};

// Splits a recipient list ("a@x, b@y; c@z") into addresses.
QStringList splitAddresses(const QString& list);

// The message as it goes on the wire: headers (header values on one line)
// and the body with CR LF line ends.
QByteArray smtpPayload(const SmtpMessage& message);

SmtpResult sendSmtp(const MailAccount& account, const SmtpMessage& message, const SmtpOptions& options);

// Once, on the main thread, before the first worker uses libcurl.
void initCurl();

} // namespace qr::notify
