#include "peers/HeldFile.h"

#include <QElapsedTimer>

namespace qr::test {

HeldFile::HeldFile(const QString& path, Hold hold)
{
    m_shell.start(QStringLiteral("sqlite3"), {path});
    // a write of the program's own under way is waited for, as another
    // program would; a lock not taken is no hold (the shell goes on past it)
    m_shell.write(".timeout 10000\n");
    switch (hold) {
    case Hold::Exclusive: m_shell.write("BEGIN EXCLUSIVE;\n"); break;
    case Hold::Write: m_shell.write("BEGIN IMMEDIATE;\n"); break;
    case Hold::Read: m_shell.write("BEGIN;\nSELECT count(*) FROM sqlite_master;\n"); break;
    }
    m_shell.write("SELECT 'held' || 'now';\n");
    QByteArray out;
    QElapsedTimer waited;
    waited.start();
    while (!out.contains("heldnow") && waited.elapsed() < 10000 && m_shell.state() != QProcess::NotRunning) {
        m_shell.waitForReadyRead(100);
        out += m_shell.readAllStandardOutput();
    }
    m_held = out.contains("heldnow") && !m_shell.readAllStandardError().toLower().contains("error");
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
