/*
 * Runs the Python DDE-like peer as a child process on the service's socket in the run-time folder
 * and waits until it is listening. The peer's output goes to a per-service log file, and count
 * reads that file. `start` must run first, because it sets `m_logFile`; before then `count` finds
 * no file and returns 0.
 */
#include "registry/DdePeer.h"

#include "platform/DdeClient.h"
#include "platform/RuntimeDir.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <stdexcept>

namespace qr::test {

void DdePeer::start(const QString& logFolder, const QString& service, const QString& itemsJson,
                    const QStringList& readOnly, double delaySeconds)
{
    QString error;
    // `socketPath` returns an empty path and fills `error` when the service has no usable socket
    // name, so the test stops here rather than waiting for a peer that can never listen.
    const QString socket = RuntimeDir::socketPath(LocalDdeClient::socketName(service), &error);
    if (socket.isEmpty()) throw std::runtime_error(error.toStdString());
    m_logFile = logFolder + QStringLiteral("/dde-peer-") + service + QStringLiteral(".log");
    QStringList arguments{QStringLiteral(QR_SOURCE_DIR "/tests/registry/dde_peer.py"), QStringLiteral("--socket"), socket,
                          QStringLiteral("--items"), itemsJson, QStringLiteral("--delay"),
                          QString::number(delaySeconds)};
    if (!readOnly.isEmpty()) arguments << QStringLiteral("--read-only") << readOnly;
    // The peer's output is written to `m_logFile`, which is where `count` finds both the READY
    // line and the request words.
    m_process.start(QStringLiteral("/usr/bin/python3"), arguments, m_logFile);
    QElapsedTimer clock;
    clock.start();
    // Waits for both the socket file and a READY line, checking every 20 ms. It throws if 10 s
    // pass or if the process has exited, so a broken peer never hangs the test.
    while (!QFileInfo::exists(socket) || count(QStringLiteral("READY")) == 0) {
        if (clock.elapsed() > 10000 || !m_process.isRunning())
            throw std::runtime_error(("DDE peer did not come up: " + m_process.describe()).toStdString());
        QThread::msleep(20);
    }
}

int DdePeer::count(const QString& word) const
{
    QFile f(m_logFile);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    int n = 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line == word.toUtf8() || line.startsWith(word.toUtf8() + ' ')) ++n;
    return n;
}

} // namespace qr::test
