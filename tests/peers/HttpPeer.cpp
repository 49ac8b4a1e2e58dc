/*
 * Runs the python HTTP server script as a child process and talks to it only through files in the
 * peer's temporary folder. routes.json is written for the server to read, the server writes the
 * port it bound to a port file, and it appends each request as one JSON line to requests.jsonl.
 * start() launches the script and polls the port file until a valid port appears, so the
 * constructor returns only once the server listens. useTls() restarts the server on the port
 * learned earlier, and requests() parses the request file back into HttpRequest values.
 */
#include "peers/HttpPeer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace qr::test {

namespace {

using namespace std::chrono_literals;

// Debian's interpreter, not whatever python3 comes first on PATH.
const QString kPython = QStringLiteral("/usr/bin/python3");

QString script()
{
    // QR_PEERS_DIR must expand to a string literal, because adjacent-literal concatenation joins
    // it to the script name at compile time.
    return QStringLiteral(QR_PEERS_DIR "/http_peer.py");
}

} // namespace

QByteArray HttpRequest::header(const QByteArray& name) const
{
    // Scans in recorded order, so with repeated headers the earliest one wins; "content-type"
    // matches "Content-Type".
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

HttpPeer::HttpPeer(const QJsonObject& routes)
{
    // Routes are written before start() so the server finds routes.json on its first read; if
    // start() throws, the constructor throws too.
    setRoutes(routes);
    start();
}

HttpPeer::~HttpPeer()
{
    m_process.stop();
}

void HttpPeer::setRoutes(const QJsonObject& routes)
{
    // Replaced in one rename, so the server never reads half a file.
    QSaveFile file(m_dir.file(QStringLiteral("routes.json")));
    // A failure at any of the three steps throws; commit() renames the finished temporary file
    // over routes.json.
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(routes).toJson()) < 0 || !file.commit())
        throw std::runtime_error("cannot write the HTTP peer's routes");
}

QUrl HttpPeer::url(const QString& pathAndQuery) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(pathAndQuery));
}

void HttpPeer::useTls(const QString& certFile, const QString& keyFile)
{
    // Stopped first because start() returns at once while the process runs; m_port keeps the old
    // port and is passed back as --port.
    stop();
    m_cert = certFile;
    m_key = keyFile;
    start();
}

void HttpPeer::start()
{
    // Calling start() on a running server does nothing.
    if (m_process.isRunning())
        return;
    const QString portFile = m_dir.file(QStringLiteral("port"));
    // Otherwise a port file left by an earlier run could be read as this run's port before the new
    // server writes its own.
    QFile::remove(portFile);
    // On the first start m_port is 0; the port actually bound is learned from the port file below
    // rather than assumed.
    QStringList arguments{script(), QStringLiteral("--port"), QString::number(m_port),
                          QStringLiteral("--routes"), m_dir.file(QStringLiteral("routes.json")),
                          QStringLiteral("--requests"), m_dir.file(QStringLiteral("requests.jsonl")),
                          QStringLiteral("--port-file"), portFile};
    // The TLS options are added only after useTls() has set a certificate, and the key is passed
    // along with it.
    if (!m_cert.isEmpty()) arguments << QStringLiteral("--cert") << m_cert << QStringLiteral("--key") << m_key;
    m_process.start(kPython, arguments,
                    m_dir.file(QStringLiteral("http_peer.log")));
    // A python interpreter took over 10 s to start on a loaded machine.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // Polls every 5 ms; a child that exits early ends the loop at once instead of waiting out the
    // deadline.
    while (m_process.isRunning() && std::chrono::steady_clock::now() < deadline) {
        QFile file(portFile);
        // The file may not exist yet or may be only partly written; a failed open or parse just
        // waits for the next round.
        if (file.open(QIODevice::ReadOnly)) {
            bool ok = false;
            const uint port = file.readAll().trimmed().toUInt(&ok);
            // Only 1 to 65535 fits quint16 and is a usable port; anything else, an empty file
            // included, counts as not ready yet.
            if (ok && port > 0 && port <= 65535) {
                m_port = static_cast<quint16>(port);
                return;
            }
        }
        std::this_thread::sleep_for(5ms);
    }
    // Reached on timeout or early exit; stopping first keeps a half-started server from lingering,
    // and its description goes into the error.
    m_process.stop();
    throw std::runtime_error("the HTTP peer did not start: " + m_process.describe().toStdString());
}

void HttpPeer::stop()
{
    m_process.stop();
}

QList<HttpRequest> HttpPeer::requests() const
{
    QList<HttpRequest> result;
    QFile file(m_dir.file(QStringLiteral("requests.jsonl")));
    if (!file.open(QIODevice::ReadOnly))
        return result;
    // One request per line; the trailing newline leaves an empty last element.
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        // A line that fails to parse also yields an empty object and is skipped the same way.
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        if (object.isEmpty())
            continue; // the empty tail after the last line
        HttpRequest request;
        request.method = object.value(QLatin1String("method")).toString();
        request.path = object.value(QLatin1String("path")).toString();
        // Headers are stored as ordered [name, value] pairs, not as an object, so duplicates and
        // their order survive.
        for (const QJsonValue& pair : object.value(QLatin1String("headers")).toArray()) {
            const QJsonArray nameValue = pair.toArray();
            // The server reads header bytes as Latin-1; this gives the bytes back.
            request.headers.append({nameValue.at(0).toString().toLatin1(), nameValue.at(1).toString().toLatin1()});
        }
        // The body travels as base64 so arbitrary bytes survive JSON; a missing field decodes to
        // an empty body.
        request.body = QByteArray::fromBase64(object.value(QLatin1String("body_base64")).toString().toLatin1());
        result.append(std::move(request));
    }
    return result;
}

void HttpPeer::clearRequests()
{
    // Truncating in place leaves the same file for the running server to append to.
    QFile::resize(m_dir.file(QStringLiteral("requests.jsonl")), 0);
}

} // namespace qr::test
