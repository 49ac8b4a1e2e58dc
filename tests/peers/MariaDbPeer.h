#pragma once

#include "peers/PeerProcess.h"
#include "peers/TempDir.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <csignal>

namespace qr::test {

struct MariaDbOptions
{
    // root's password over TCP and the socket; may be empty (the history
    // settings' default is root without a password).
    QString rootPassword = QStringLiteral("root-secret");
    // An ordinary account with all privileges, from 127.0.0.1 and the socket
    // ("root" here means root itself, with rootPassword).
    QString user = QStringLiteral("quantrove");
    QString password = QStringLiteral("quantrove-secret");
};

// A throwaway MariaDB server: its own data folder under /tmp, real grants,
// listening on 127.0.0.1 at a free port and on a socket in that folder.
// The constructor installs the folder, starts the server and waits for it;
// the destructor stops it and removes the folder. stop() and start() keep
// the folder and the port, for "server down, then up again" tests.
// Errors are thrown as std::runtime_error with the server's log.
class MariaDbPeer
{
public:
    explicit MariaDbPeer(MariaDbOptions options = {});
    ~MariaDbPeer();
    MariaDbPeer(const MariaDbPeer&) = delete;
    MariaDbPeer& operator=(const MariaDbPeer&) = delete;

    // One server for the whole test program, made on first use and removed
    // at exit; started again when an earlier test left it stopped. Tests that
    // share it use their own database names. (CTest runs every test case as
    // a program of its own, so there it serves one test.)
    static MariaDbPeer& shared();

    QString host() const { return QStringLiteral("127.0.0.1"); }
    quint16 port() const { return m_port; }
    QString user() const { return m_options.user; }
    QString password() const { return m_options.password; }
    QString rootPassword() const { return m_options.rootPassword; }
    QString socket() const { return m_dir.file(QStringLiteral("sock")); }
    QString dataDir() const { return m_dir.file(QStringLiteral("data")); }
    QString log() const; // the server's error log

    // Bounded: a server that is not ready in 30 s throws.
    void start();
    void stop();
    bool isRunning() { return m_process.isRunning(); }
    // The server's process, for tests that stall it (SIGSTOP, SIGCONT).
    pid_t pid() const { return m_process.pid(); }

    // The server stopped (SIGSTOP) for the life of this object, a hung
    // host that still holds its connections; it goes on (SIGCONT) at the
    // end, or earlier at resume().
    class Hang {
    public:
        explicit Hang(const MariaDbPeer& peer) : m_pid(peer.pid()) { ::kill(m_pid, SIGSTOP); }
        ~Hang() { resume(); }
        void resume()
        {
            if (m_pid > 0) ::kill(m_pid, SIGCONT);
            m_pid = -1;
        }
        Hang(const Hang&) = delete;
        Hang& operator=(const Hang&) = delete;

    private:
        pid_t m_pid;
    };

    // Runs statements one after the other as root over the socket; throws
    // on the first failure.
    void execAsRoot(const QStringList& statements);
    void setRootPassword(const QString& password);

    // Host, port, the test user's login and an optional database, for a
    // QMYSQL connection over TCP.
    void applyTo(QSqlDatabase& db, const QString& database = {}) const;

private:
    void install();
    void launch();
    void waitUntilReady();
    bool rootLoginWorks(QString* error = nullptr);
    QStringList serverArguments() const;

    MariaDbOptions m_options;
    TempDir m_dir{QStringLiteral("mariadb")};
    PeerProcess m_process{QStringLiteral("mariadbd")};
    quint16 m_port = 0;
    // The root password the server holds now (empty right after install).
    QString m_activeRootPassword;
};

} // namespace qr::test
