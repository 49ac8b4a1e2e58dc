/*
 * Starts socat with two raw pseudo-terminals linked at a() and b(), then polls every 2 ms for up
 * to 10 s until both links exist and socat's log, verbose through the two -d flags, reports its
 * transfer loop. If socat ends first or the time runs out, it is stopped and the error includes
 * its exit state and log tail.
 */
#include "peers/SocatPair.h"

#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace qr::test {

using namespace std::chrono_literals;

SocatPair::SocatPair()
{
    const QString logFile = m_dir.file(QStringLiteral("socat.log"));
    m_process.start(QStringLiteral("socat"),
                    {QStringLiteral("-d"), QStringLiteral("-d"),
                     QStringLiteral("pty,raw,echo=0,link=") + a(),
                     QStringLiteral("pty,raw,echo=0,link=") + b()},
                    logFile);
    const auto ready = [&] {
        QFile log(logFile);
        return QFileInfo::exists(a()) && QFileInfo::exists(b()) && log.open(QIODevice::ReadOnly)
               && log.readAll().contains("starting data transfer loop");
    };
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (m_process.isRunning() && !ready() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
    if (!m_process.isRunning() || !ready()) {
        m_process.stop();
        throw std::runtime_error("socat did not make its terminal pair: " + m_process.describe().toStdString());
    }
}

SocatPair::~SocatPair()
{
    m_process.stop();
}

void SocatPair::stop()
{
    m_process.stop();
}

} // namespace qr::test
