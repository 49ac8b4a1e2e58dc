#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <chrono>
#include <optional>

namespace qr::test {

// One server process of a test peer. It runs in a process group of its own
// (stop() signals the whole group) and gets SIGKILL when the thread that
// started it ends, so a crashed test program leaves no server behind. Its
// standard output and error go to a log file; standard input is /dev/null.
// Started with an argument list, never through a shell.
class PeerProcess
{
public:
    explicit PeerProcess(QString name);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // Throws std::runtime_error when the program cannot be started.
    void start(const QString& program, const QStringList& arguments, const QString& logFile);
    bool isRunning();
    // The exit code (128 + signal number for a signal) once the process has
    // ended within the timeout.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);
    // SIGTERM to the group, SIGKILL after the grace time; returns when the
    // process has ended. Nothing happens when it is not running.
    void stop(std::chrono::milliseconds grace = std::chrono::seconds(5));

    pid_t pid() const { return m_pid; }
    // The name, the exit state and the end of the log: for error messages.
    QString describe() const;

private:
    QString m_name;
    QString m_logFile;
    pid_t m_pid = 0;
    std::optional<int> m_exitCode;
};

struct ProgramResult
{
    int exitCode = -1; // 128 + signal number for a signal
    bool timedOut = false;
    QByteArray output; // standard output and error together
};

// Runs a short helper program to its end (killed at the timeout).
ProgramResult runProgram(const QString& program, const QStringList& arguments,
                         std::chrono::milliseconds timeout = std::chrono::seconds(30));

// The last maxBytes of a text file (empty when it cannot be read).
QString fileTail(const QString& path, qint64 maxBytes = 3000);

} // namespace qr::test
