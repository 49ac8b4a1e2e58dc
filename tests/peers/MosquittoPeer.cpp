/*
 * Runs a mosquitto broker for tests from a configuration generated in its temporary folder. When
 * users are given, the constructor writes a hashed password file. start() then picks a free port,
 * writes a config naming that port and the password file, launches mosquitto and waits until the
 * new run's log says it is running and the port accepts. stop() and start() keep the port, because
 * the config is only rewritten on the first start.
 */
#include "peers/MosquittoPeer.h"

#include "peers/Ports.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace qr::test {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    // Fails unless every byte was written; Truncate discards an older file's content.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

} // namespace

MosquittoPeer::MosquittoPeer(MosquittoOptions options)
    : m_options(std::move(options))
{
    // The password file exists only when users are given; writeConfig() names it under the same
    // condition.
    if (!m_options.users.isEmpty())
        writePasswordFile();
    start();
}

MosquittoPeer::~MosquittoPeer()
{
    m_process.stop();
}

QString MosquittoPeer::log() const
{
    return fileTail(m_dir.file(QStringLiteral("mosquitto.log")), 1 << 20);
}

void MosquittoPeer::writePasswordFile()
{
    // Plain "user:password" lines, hashed in place by mosquitto_passwd -U, so
    // no password appears on a command line.
    QByteArray plain;
    for (const auto& [user, password] : m_options.users) {
        // ':' splits name from password and '\n' splits entries, so either would break the file's
        // format; an empty name is refused too.
        if (user.isEmpty() || user.contains(QLatin1Char(':')) || user.contains(QLatin1Char('\n'))
            || password.contains(QLatin1Char('\n')))
            throw std::runtime_error("a mosquitto login needs a user name without ':' and line breaks");
        plain += user.toUtf8() + ':' + password.toUtf8() + '\n';
    }
    const QString file = m_dir.file(QStringLiteral("passwd"));
    writeFile(file, plain);
    // -U rewrites the file in place, replacing each plain password with its hash.
    const ProgramResult result = runProgram(QStringLiteral("mosquitto_passwd"), {QStringLiteral("-U"), file});
    if (result.timedOut || result.exitCode != 0)
        throw std::runtime_error("mosquitto_passwd failed: " + result.output.toStdString());
}

void MosquittoPeer::writeConfig()
{
    QByteArray config = "listener " + QByteArray::number(m_port) + " 127.0.0.1\n"
                        + "allow_anonymous " + (m_options.allowAnonymous ? "true" : "false") + "\n"
                        + "persistence false\n"
                        + "log_dest stderr\n"
                        + "log_type error\nlog_type warning\nlog_type notice\nlog_type information\n"
                        + "connection_messages true\n";
    if (!m_options.users.isEmpty())
        config += "password_file " + QFile::encodeName(m_dir.file(QStringLiteral("passwd"))) + "\n";
    if (::geteuid() == 0)
        config += "user root\n"; // otherwise it changes to a user that may not read the files here
    writeFile(configFile(), config);
}

void MosquittoPeer::start()
{
    if (m_process.isRunning())
        return;
    // Only the first start picks a port and writes the config; after stop() the same config and
    // port are used again.
    const bool firstStart = m_port == 0;
    for (int attempt = 0;; ++attempt) {
        if (firstStart) {
            m_port = freeTcpPort();
            writeConfig();
        }
        const QString logFile = m_dir.file(QStringLiteral("mosquitto.log"));
        // The log's size before this run; the readiness check reads only from this offset, so an
        // earlier run's " running" line does not count.
        const qint64 logStart = QFileInfo(logFile).size();
        m_process.start(QStringLiteral("mosquitto"), {QStringLiteral("-c"), configFile()}, logFile);
        // Ready when this run has said so in its log (so the listener is its
        // own, not another program's) and accepts a connection.
        const auto ready = [&] {
            QFile log(logFile);
            return log.open(QIODevice::ReadOnly) && log.seek(logStart)
                   && log.readAll().contains(" running") && tcpPortOpen(m_port);
        };
        const auto deadline = Clock::now() + 10s;
        // Polls every 5 ms for up to 10 s, ending early if the process exits.
        while (m_process.isRunning() && !ready() && Clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        // Checked again because the loop above ends for any of three reasons.
        if (m_process.isRunning() && ready())
            return;
        m_process.stop();
        // Retries, with a new port, only on the first start, at most three attempts, and only when
        // the log reports the address as in use.
        if (!firstStart || attempt >= 2 || !log().contains(QLatin1String("in use")))
            throw std::runtime_error("mosquitto did not start: " + m_process.describe().toStdString());
    }
}

void MosquittoPeer::stop()
{
    m_process.stop();
}

} // namespace qr::test
