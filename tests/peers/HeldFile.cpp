#include "peers/HeldFile.h"

#include <QElapsedTimer>

namespace qr::test {

HeldFile::HeldFile(const QString& path)
{
    m_shell.start(QStringLiteral("sqlite3"), {path});
    m_shell.write("BEGIN EXCLUSIVE;\nSELECT 'held' || 'now';\n");
    QByteArray out;
    QElapsedTimer waited;
    waited.start();
    while (!out.contains("heldnow") && waited.elapsed() < 10000 && m_shell.state() != QProcess::NotRunning) {
        m_shell.waitForReadyRead(100);
        out += m_shell.readAllStandardOutput();
    }
    m_held = out.contains("heldnow");
}

HeldFile::~HeldFile() { release(); }

void HeldFile::release()
{
    if (m_shell.state() == QProcess::NotRunning) return;
    m_shell.write("ROLLBACK;\n.quit\n");
    if (!m_shell.waitForFinished(5000)) m_shell.kill();
    m_shell.waitForFinished();
}

} // namespace qr::test
