/*
 * Runs a private MariaDB server for tests. The constructor makes a data folder, launches the
 * server and waits until root can log in over the socket and the TCP port accepts; it then sets
 * root's password on three host entries and creates the test user. m_activeRootPassword tracks the
 * password the server holds now, and every root login uses it. It is empty after install and
 * changes only after the ALTER statements succeed. The constructor and start() share launch();
 * stop() and start() keep the port and the data folder. Root work goes through short-lived,
 * uniquely named QSqlDatabase connections.
 */
#include "peers/MariaDbPeer.h"

#include "peers/MariaDbDataDir.h"
#include "peers/Ports.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

namespace qr::test {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kReadyTimeout = 30s;
constexpr auto kShutdownGrace = 20s;

// Backslashes are doubled before quotes are escaped; in the other order the backslash added for a
// quote would be doubled too. E.g. it's\a becomes 'it\'s\\a'.
QString sqlText(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

QString account(const QString& user, const QString& host)
{
    // Gives 'user'@'host', the account form that ALTER USER, CREATE USER and GRANT take.
    return sqlText(user) + QLatin1Char('@') + sqlText(host);
}

// Opens a root connection over the socket, hands it to work and removes it
// again, so no connection outlives the call.
bool withRootConnection(const QString& socket, const QString& password, QString* error,
                        const std::function<bool(QSqlDatabase&, QString*)>& work)
{
    // Each call gets its own connection name, since addDatabase with an existing name replaces
    // that connection.
    static std::atomic<int> counter{0};
    const QString name = QStringLiteral("qr-testpeers-mariadb-root-%1").arg(++counter);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
        if (!db.isValid()) {
            if (error)
                *error = QStringLiteral("the Qt QMYSQL driver is not available");
        } else {
            db.setHostName(QStringLiteral("localhost"));
            db.setUserName(QStringLiteral("root"));
            db.setPassword(password);
            // Connects through this server's socket file rather than TCP; the 3 s connect timeout
            // keeps a stuck server from stalling one polling round for long.
            db.setConnectOptions(QStringLiteral("UNIX_SOCKET=%1;MYSQL_OPT_CONNECT_TIMEOUT=3").arg(socket));
            if (!db.open()) {
                if (error)
                    *error = db.lastError().text();
            } else {
                // work reports its own error through the same pointer.
                ok = work(db, error);
                db.close();
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace

MariaDbPeer::MariaDbPeer(MariaDbOptions options)
    : m_options(std::move(options))
{
    // A root test user shares root's password, so applyTo() logs in with it.
    if (m_options.user == QLatin1String("root"))
        m_options.password = m_options.rootPassword;
    // The data folder must exist before the server can start on it.
    install();
    launch();
    QStringList setup;
    // IF EXISTS skips a host entry the install did not create instead of failing; these run with
    // the still-empty m_activeRootPassword.
    for (const char* host : {"localhost", "127.0.0.1", "::1"})
        setup << QStringLiteral("ALTER USER IF EXISTS %1 IDENTIFIED BY %2")
                     .arg(account(QStringLiteral("root"), QLatin1String(host)), sqlText(m_options.rootPassword));
    if (m_options.user != QLatin1String("root")) {
        for (const char* host : {"localhost", "127.0.0.1"}) {
            const QString who = account(m_options.user, QLatin1String(host));
            setup << QStringLiteral("CREATE USER %1 IDENTIFIED BY %2").arg(who, sqlText(m_options.password))
                  << QStringLiteral("GRANT ALL PRIVILEGES ON *.* TO %1").arg(who);
        }
    }
    // All statements run over one root connection and stop at the first failure, which throws out
    // of the constructor.
    execAsRoot(setup);
    // Recorded only after the passwords were changed, so the setup above logged in with the old,
    // empty one.
    m_activeRootPassword = m_options.rootPassword;
}

MariaDbPeer::~MariaDbPeer()
{
    m_process.stop(kShutdownGrace);
}

MariaDbPeer& MariaDbPeer::shared()
{
    // A function-local static: built on the first call, destroyed at program exit, and its
    // construction is thread-safe by language rule.
    static MariaDbPeer peer;
    peer.start(); // in case an earlier test stopped it and failed before starting it again
    return peer;
}

QString MariaDbPeer::log() const
{
    // 1 << 20 is 1048576, the size limit passed for the tail.
    return fileTail(m_dir.file(QStringLiteral("mariadbd.log")), 1 << 20);
}

void MariaDbPeer::install()
{
    // The peer's temporary folder also takes the installer's scratch files, while the data goes to
    // its "data" subfolder.
    mariadb::makeDataDir(dataDir(), m_dir.path());
}

QStringList MariaDbPeer::serverArguments() const
{
    // mariadbd only honours --no-defaults as the first argument, so it leads the list.
    QStringList arguments{QStringLiteral("--no-defaults")};
    if (::geteuid() == 0)
        arguments << QStringLiteral("--user=root");
    // storageArguments() comes last and matches what the data folder was installed with.
    arguments << QStringLiteral("--datadir=") + dataDir()
              << QStringLiteral("--socket=") + socket()
              << QStringLiteral("--port=%1").arg(m_port)
              << QStringLiteral("--bind-address=127.0.0.1")
              << QStringLiteral("--pid-file=") + m_dir.file(QStringLiteral("mariadbd.pid"))
              << QStringLiteral("--log-error=") + m_dir.file(QStringLiteral("mariadbd.log"))
              << QStringLiteral("--tmpdir=") + m_dir.path()
              << QStringLiteral("--skip-name-resolve")
              << QStringLiteral("--innodb-buffer-pool-size=32M")
              << QStringLiteral("--innodb-flush-log-at-trx-commit=2")
              << QStringLiteral("--innodb-doublewrite=0")
              << QStringLiteral("--innodb-buffer-pool-dump-at-shutdown=0")
              << QStringLiteral("--innodb-buffer-pool-load-at-startup=0")
              << mariadb::storageArguments();
    return arguments;
}

void MariaDbPeer::launch()
{
    const QString server = mariadb::findProgram({QStringLiteral("mariadbd"), QStringLiteral("mysqld")});
    // The first start may lose its port to another program between the
    // choice and the bind: then it takes another one. Later starts keep it.
    const bool firstStart = m_port == 0;
    // On the first start up to three attempts (0, 1, 2), each with a new port; later starts make
    // exactly one.
    for (int attempt = 0;; ++attempt) {
        if (firstStart)
            m_port = freeTcpPort();
        m_process.start(server, serverArguments(), m_dir.file(QStringLiteral("mariadbd.log")));
        try {
            waitUntilReady();
            return;
        } catch (const std::runtime_error&) {
            // The failed server is stopped before deciding, so a retry starts with no process
            // running.
            m_process.stop(kShutdownGrace);
            // Rethrows for later starts, whose port must stay the same, after the third attempt,
            // or when the log does not report a taken port.
            if (!firstStart || attempt >= 2 || !log().contains(QLatin1String("already in use")))
                throw;
        }
    }
}

void MariaDbPeer::start()
{
    // Calling start() on a running server does nothing.
    if (m_process.isRunning())
        return;
    launch();
}

void MariaDbPeer::stop()
{
    m_process.stop(kShutdownGrace);
}

bool MariaDbPeer::rootLoginWorks(QString* error)
{
    return withRootConnection(socket(), m_activeRootPassword, error,
                              [](QSqlDatabase& db, QString* err) {
                                  QSqlQuery query(db);
                                  // Succeeding at "SELECT 1" proves both the login and query
                                  // execution.
                                  if (query.exec(QStringLiteral("SELECT 1")))
                                      return true;
                                  if (err)
                                      *err = query.lastError().text();
                                  return false;
                              });
}

void MariaDbPeer::waitUntilReady()
{
    const auto deadline = Clock::now() + kReadyTimeout;
    QString lastError;
    for (;;) {
        if (!m_process.isRunning())
            throw std::runtime_error("MariaDB did not start: " + m_process.describe().toStdString());
        // Ready only when all three hold: the socket file exists, root can log in over it, and the
        // TCP port accepts.
        if (QFileInfo::exists(socket()) && rootLoginWorks(&lastError) && tcpPortOpen(m_port))
            return;
        if (Clock::now() >= deadline)
            throw std::runtime_error("MariaDB was not ready within 30 s (" + lastError.toStdString()
                                     + "): " + m_process.describe().toStdString());
        std::this_thread::sleep_for(20ms);
    }
}

void MariaDbPeer::execAsRoot(const QStringList& statements)
{
    QString error;
    const bool ok = withRootConnection(
        socket(), m_activeRootPassword, &error, [&statements](QSqlDatabase& db, QString* err) {
            // Each statement gets a fresh QSqlQuery; the first failure stops the rest, and its
            // text names the statement.
            for (const QString& statement : statements) {
                QSqlQuery query(db);
                if (!query.exec(statement)) {
                    *err = statement + QStringLiteral(": ") + query.lastError().text();
                    return false;
                }
            }
            return true;
        });
    if (!ok)
        throw std::runtime_error("MariaDB as root: " + error.toStdString());
}

void MariaDbPeer::setRootPassword(const QString& password)
{
    QStringList statements;
    // These log in with the current m_activeRootPassword and change all three root entries.
    for (const char* host : {"localhost", "127.0.0.1", "::1"})
        statements << QStringLiteral("ALTER USER IF EXISTS %1 IDENTIFIED BY %2")
                          .arg(account(QStringLiteral("root"), QLatin1String(host)), sqlText(password));
    execAsRoot(statements);
    // If execAsRoot threw, none of the stored passwords change.
    m_activeRootPassword = password;
    m_options.rootPassword = password;
    if (m_options.user == QLatin1String("root"))
        m_options.password = password;
}

void MariaDbPeer::applyTo(QSqlDatabase& db, const QString& database) const
{
    db.setHostName(host());
    db.setPort(m_port);
    db.setUserName(m_options.user);
    db.setPassword(m_options.password);
    // An empty name leaves the connection's database name as it was.
    if (!database.isEmpty())
        db.setDatabaseName(database);
}

} // namespace qr::test
