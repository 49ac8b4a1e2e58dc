/*
 * Builds a plain-text e-mail and sends it with one libcurl SMTP transfer. smtpPayload writes the
 * headers and body into one buffer. readPayload hands that buffer to libcurl piece by piece
 * through a Reader that tracks how much has been taken. sendSmtp puts the To, Cc and Bcc addresses
 * into the envelope, sets the connection, TLS, login and time-out options, runs the transfer and
 * frees the libcurl handles. Bcc addresses go only into the envelope, never into a header.
 */
#include "notify/SmtpSender.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QUuid>
#include <cstring>
#include <curl/curl.h>
#include <mutex>

namespace qr::notify {

namespace {

// A header value stays on its line: a line break in a subject or an address
// list would start a header of its own.
QByteArray headerValue(const QString& text)
{
    QString t = text;
    // Each run of CR and LF becomes one blank, so "a\r\nb" gives "a b".
    t.replace(QRegularExpression(QStringLiteral("[\\r\\n]+")), QStringLiteral(" "));
    return t.toUtf8();
}

QByteArray encodedWord(const QString& text)
{
    const QByteArray utf8 = headerValue(text);
    // Pure ASCII is sent as it is; one byte of 0x80 or more turns the whole value into a single
    // base64 "=?UTF-8?B?...?=" word.
    for (char c : utf8)
        if (static_cast<unsigned char>(c) >= 0x80) return "=?UTF-8?B?" + utf8.toBase64() + "?=";
    return utf8;
}

struct Reader {
    // data is the whole payload; at counts the bytes libcurl has already taken.
    QByteArray data;
    qsizetype at = 0;
};

size_t readPayload(char* buffer, size_t size, size_t count, void* user)
{
    auto* r = static_cast<Reader*>(user);
    const size_t room = size * count;
    const size_t left = static_cast<size_t>(r->data.size() - r->at);
    // n is the smaller of libcurl's room and what is left, so once at reaches the end the call
    // returns 0, which ends the upload.
    const size_t n = left < room ? left : room;
    std::memcpy(buffer, r->data.constData() + r->at, n);
    r->at += static_cast<qsizetype>(n);
    return n;
}

int stopWhenAsked(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A non-zero return makes libcurl abort the transfer; the progress counts are ignored.
    return static_cast<const std::atomic<bool>*>(stop)->load() ? 1 : 0;
}

QByteArray angle(const QString& address)
{
    const QString a = address.trimmed();
    // Only a leading "<" is checked after trimming: " a@x " gives "<a@x>".
    return (a.startsWith(QLatin1Char('<')) ? a : QLatin1Char('<') + a + QLatin1Char('>')).toUtf8();
}

} // namespace

void initCurl()
{
    static std::once_flag once;
    // call_once runs the global init once, even when several threads call this.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QStringList splitAddresses(const QString& list)
{
    QStringList out;
    // Parts are split at "," or ";", flattened to one line and trimmed, and empty ones are
    // dropped: "a@x, ;b@y" gives two addresses.
    for (const QString& a : list.split(QRegularExpression(QStringLiteral("[,;]")), Qt::SkipEmptyParts)) {
        const QString t = headerValue(a).trimmed();
        if (!t.isEmpty()) out << t;
    }
    return out;
}

QByteArray smtpPayload(const SmtpMessage& m)
{
    QByteArray p;
    // The C locale keeps the day and month names in English whatever the system language; "t" adds
    // the time zone.
    p += "Date: " + QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss t")).toUtf8()
         + "\r\n";
    p += "From: " + headerValue(m.from) + "\r\n";
    p += "To: " + splitAddresses(m.to).join(QStringLiteral(", ")).toUtf8() + "\r\n";
    const QStringList cc = splitAddresses(m.cc);
    if (!cc.isEmpty()) p += "Cc: " + cc.join(QStringLiteral(", ")).toUtf8() + "\r\n";
    p += "Subject: " + encodedWord(m.subject) + "\r\n";
    p += "X-Priority: " + QByteArray::number(m.priority) + "\r\n";
    // A new random UUID for each payload, so building the same message twice gives two ids.
    p += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8() + "@quantrove>\r\n";
    p += "MIME-Version: 1.0\r\n";
    p += "Content-Type: text/plain; charset=UTF-8\r\n";
    p += "Content-Transfer-Encoding: 8bit\r\n\r\n";
    QString body = m.body;
    // CR LF is folded to LF so the split gives one piece per line whatever line end the body used;
    // a body ending in a line break gets one empty line more.
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // libcurl doubles a leading "." itself, so a line of one "." cannot end the message early
    for (const QString& line : body.split(QLatin1Char('\n'))) p += line.toUtf8() + "\r\n";
    return p;
}

SmtpResult sendSmtp(const MailAccount& account, const SmtpMessage& message, const SmtpOptions& options)
{
    SmtpResult result;
    // The envelope lists To, then Cc, then Bcc.
    const QStringList recipients =
        splitAddresses(message.to) + splitAddresses(message.cc) + splitAddresses(message.bcc);
    // With no address at all, the send fails before libcurl is used.
    if (recipients.isEmpty()) {
        result.error = QStringLiteral("no recipient");
        return result;
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
        result.error = QStringLiteral("libcurl unavailable");
        return result;
    }
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    const QByteArray url = "smtp://" + account.Host.toUtf8() + ':' + QByteArray::number(account.Port);
    const QByteArray user = account.UserName.toUtf8();
    const QByteArray password = account.Password.toUtf8();
    const QByteArray from = angle(message.from);
    const QByteArray ca = options.extraCaFile.toUtf8();
    curl_slist* rcpt = nullptr;
    for (const QString& r : recipients) rcpt = curl_slist_append(rcpt, angle(r).constData());
    Reader reader{smtpPayload(message), 0};

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // STARTTLS is asked for, but the send goes on unencrypted when the server does not offer it.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // With TLS, both the certificate chain and the host name are checked; the value 2 requires the
    // name to match.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca.isEmpty()) {
        // OpenSSL reads both: the extra file and the system's folder
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca.constData());
        curl_easy_setopt(curl, CURLOPT_CAPATH, "/etc/ssl/certs");
    }
    // With no user name, no login is tried and the password is not passed.
    if (!user.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readPayload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &reader);
    // Upload mode makes libcurl send the read callback's bytes as the message data.
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeoutMs));
    // The connect limit covers only making the connection; the total limit covers the whole send,
    // connecting included.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options.totalTimeoutMs));
    // libcurl's progress callback is off by default; it is switched on only when a stop flag is
    // given.
    if (options.stop) {
        // called at least once a second, also while the server is silent
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, stopWhenAsked);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, options.stop);
    }

    const CURLcode code = curl_easy_perform(curl);
    result.ok = code == CURLE_OK;
    if (!result.ok) {
        // libcurl's detailed text in the buffer comes first; the generic text for the code is used
        // when the buffer is empty.
        result.error = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
        // Every occurrence of the password in the text is masked before the error leaves this
        // function.
        if (!account.Password.isEmpty()) result.error.replace(account.Password, QStringLiteral("***"));
    }
    // Both handles are freed after the transfer, whether it succeeded or failed.
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);
    return result;
}

} // namespace qr::notify
