/*
 * Starts a Python SMTP script as a child process on a free local port and passes it three paths
 * inside its temporary directory: the message log, a ready marker and its own log. The constructor
 * blocks until the marker file exists and the port accepts connections. It throws if the script
 * exits first or 15 seconds pass. messages() reads the message log back, one JSON object per line.
 */
#include "SmtpPeer.h"

#include "peers/Ports.h"

#include <QFile>
#include <QJsonDocument>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace qr::test {

SmtpPeer::SmtpPeer(SmtpPeerOptions o)
{
    using namespace std::chrono_literals;
    m_port = freeTcpPort();
    const QString ready = m_dir.file(QStringLiteral("ready"));
    QStringList args{QStringLiteral(QR_NOTIFY_TEST_DIR "/smtp_peer.py"), QStringLiteral("--port"), QString::number(m_port),
                     QStringLiteral("--out"), m_dir.file(QStringLiteral("messages.jsonl")), QStringLiteral("--ready"), ready};
    // A password is passed only together with a user, and a key only together with a certificate.
    if (!o.user.isEmpty()) args << QStringLiteral("--user") << o.user << QStringLiteral("--password") << o.password;
    if (!o.cert.isEmpty()) args << QStringLiteral("--cert") << o.cert << QStringLiteral("--key") << o.key;
    if (o.reject) args << QStringLiteral("--reject");
    m_process.start(QStringLiteral("/usr/bin/python3"), args, m_dir.file(QStringLiteral("smtp_peer.log")));
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (m_process.isRunning() && std::chrono::steady_clock::now() < deadline) {
        // Both checks must pass, so the constructor returns only once the script has said it is
        // ready and its socket really listens.
        if (QFile::exists(ready) && tcpPortOpen(m_port)) return;
        std::this_thread::sleep_for(10ms);
    }
    // Reached when the script ended or the deadline passed; describe() adds the process's own
    // account of why.
    throw std::runtime_error("the SMTP peer did not start: " + m_process.describe().toStdString());
}

QList<QJsonObject> SmtpPeer::messages() const
{
    QList<QJsonObject> out;
    QFile f(m_dir.file(QStringLiteral("messages.jsonl")));
    // No file yet, before any message arrives, gives an empty list rather than an error.
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.trimmed().isEmpty()) out << QJsonDocument::fromJson(line).object();
    return out;
}

} // namespace qr::test
