#pragma once
// Another program, an sqlite3 shell, holding a configuration file with BEGIN
// EXCLUSIVE (no other connection may read or write it) until release().
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>

namespace qr::test {

class HeldFile {
public:
    explicit HeldFile(const QString& path)
    {
        m_shell.start(QStringLiteral("sqlite3"), {path});
        m_shell.write("BEGIN EXCLUSIVE;\nSELECT 'held' || 'now';\n");
        QByteArray out;
        const QDeadlineTimer deadline(10000);
        while (!out.contains("heldnow") && !deadline.hasExpired() && m_shell.state() != QProcess::NotRunning) {
            m_shell.waitForReadyRead(100);
            out += m_shell.readAllStandardOutput();
        }
        m_held = out.contains("heldnow");
    }
    ~HeldFile() { release(); }
    bool held() const { return m_held; }
    void release()
    {
        if (m_shell.state() == QProcess::NotRunning) return;
        m_shell.write("ROLLBACK;\n.quit\n");
        if (!m_shell.waitForFinished(5000)) m_shell.kill();
        m_shell.waitForFinished();
    }

private:
    QProcess m_shell;
    bool m_held = false;
};

} // namespace qr::test
