#include "history/HistoryConnection.h"

#include "history/HistoryTasks.h"

#include <QDir>
#include <QHash>
#include <QHostAddress>
#include <QSet>
#include <QSqlDriver>
#include <QStringList>
#include <QFile>
#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <sys/syscall.h>
#include <atomic>
#include <chrono>
#include <mutex>
#include <netinet/in.h>
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

namespace qr {

namespace {
const QString Driver = QStringLiteral("QMYSQL");

// The servers found down (by host and port), with when they last were;
// written by the worker threads' attempts as well as the main thread's.
struct Outages {
    std::mutex mutex;
    QHash<QString, qint64> lastFailureMs;
};
Outages& outages()
{
    static Outages o;
    return o;
}

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

QString serverKey(const QString& host, int port) { return host.trimmed().toLower() + QLatin1Char(':') + QString::number(port); }
QString serverKey(const QSqlDatabase& db) { return serverKey(db.hostName(), db.port()); }
QString serverKey(const HistoryServerSettings& s) { return serverKey(s.Server, s.Port); }

void noteOutcome(const QString& key, bool reached)
{
    Outages& o = outages();
    std::lock_guard lock(o.mutex);
    if (reached) o.lastFailureMs.remove(key);
    else o.lastFailureMs.insert(key, steadyMs());
}

// A failed attempt counts only when it waited: a server that refuses at
// once (its process ended, a wrong password) costs a reader nothing.
void noteOpen(const QString& key, bool opened, qint64 startedMs)
{
    noteOutcome(key, opened || steadyMs() - startedMs < HistoryConnection::CostlyAttemptMs);
}

// Every server a connection was configured for: the end cuts what goes there.
struct Servers {
    std::mutex mutex;
    QSet<QPair<QString, int>> known;
};
Servers& servers()
{
    static Servers s;
    return s;
}
std::atomic<bool> g_ended{false};
thread_local const std::atomic<bool>* t_over = nullptr;

// Why this thread opens no connection now; empty: it may.
QString endedHere()
{
    if (g_ended) return EndedText;
    if (t_over && *t_over) return OverText;
    return {};
}

// The system call thread `tid` of this process is in, as the kernel shows
// it: its number and first two arguments; false while it runs.
bool waitingCall(int tid, long& number, quintptr& first, quintptr& second)
{
    QFile f(QStringLiteral("/proc/self/task/%1/syscall").arg(tid));
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QList<QByteArray> fields = f.readAll().trimmed().split(' ');
    bool ok = false;
    number = fields.value(0).toLong(&ok);
    if (!ok || fields.size() < 3) return false;
    first = quintptr(fields[1].toULongLong(&ok, 16));
    if (!ok) return false;
    second = quintptr(fields[2].toULongLong(&ok, 16));
    return ok;
}

// The descriptor thread `tid` waits on now (a read, a poll of one socket,
// a connect); -1 when it waits on none.
int waitedDescriptor(int tid)
{
    long number = -1;
    quintptr first = 0;
    quintptr second = 0;
    if (!waitingCall(tid, number, first, second)) return -1;
    switch (number) {
#ifdef SYS_poll
    case SYS_poll:
#endif
    case SYS_ppoll: {
        // the client library waits on one socket: its pollfd lies on the
        // waiting thread's stack, which is ours; the call is looked at
        // again, so a thread that went on meanwhile is left alone
        if (first == 0 || second != 1) return -1;
        const int waited = reinterpret_cast<const volatile pollfd*>(first)->fd;
        long again = -1;
        quintptr firstAgain = 0;
        quintptr secondAgain = 0;
        if (waitingCall(tid, again, firstAgain, secondAgain) && again == number && firstAgain == first) return waited;
        return -1;
    }
    case SYS_read:
    case SYS_recvfrom:
    case SYS_recvmsg:
    case SYS_connect:
        return int(first);
    default:
        return -1;
    }
}

bool isLocalHost(const QString& host) { return host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0; }

// The socket's peer is one of the history servers: a TCP peer at a known
// server's port (at its address when the settings name one), or the local
// server's socket a host "localhost" connects through.
bool isHistoryPeer(int fd, const QSet<QPair<QString, int>>& known)
{
    sockaddr_storage peer = {};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return false;
    if (peer.ss_family == AF_UNIX) {
        const QByteArray path(reinterpret_cast<const sockaddr_un*>(&peer)->sun_path);
        if (!path.endsWith("mysqld.sock") && !path.endsWith("mariadb.sock")) return false;
        for (const auto& k : known)
            if (isLocalHost(k.first)) return true;
        return false;
    }
    if (peer.ss_family != AF_INET && peer.ss_family != AF_INET6) return false;
    const QHostAddress address(reinterpret_cast<const sockaddr*>(&peer));
    const int port = peer.ss_family == AF_INET ? ntohs(reinterpret_cast<const sockaddr_in*>(&peer)->sin_port)
                                               : ntohs(reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_port);
    for (const auto& k : known) {
        if (k.second != port) continue;
        const QHostAddress named(k.first);
        if (named.isNull() || named.isEqual(address, QHostAddress::TolerantConversion)) return true;
    }
    return false;
}

// The socket of the connection each thread works on now (by thread id),
// with the socket's inode: a number its owner closed and another
// connection took since is never taken for it.
struct InUse {
    int fd = -1;
    ino_t inode = 0;
};
struct SocketsInUse {
    std::mutex mutex;
    QHash<int, InUse> byThread;
};
SocketsInUse& socketsInUse()
{
    static SocketsInUse s;
    return s;
}

// The client library's socket of an open connection; -1 when it cannot be
// told. The library is the one the driver has loaded already.
int socketOf(const QSqlDatabase& db)
{
    using GetSocket = int (*)(void*);
    static const GetSocket getSocket = [] {
        void* library = ::dlopen("libmariadb.so.3", RTLD_NOW | RTLD_NOLOAD);
        return library ? reinterpret_cast<GetSocket>(::dlsym(library, "mysql_get_socket")) : nullptr;
    }();
    if (!getSocket || !db.isOpen() || !db.driver()) return -1;
    const QVariant handle = db.driver()->handle();
    // the driver's handle is the client library's connection (MYSQL*, named
    // after its struct)
    const QByteArray type = handle.isValid() ? QByteArray(handle.typeName()) : QByteArray();
    if (type != "MYSQL*" && type != "st_mysql*") return -1;
    void* mysql = *static_cast<void* const*>(handle.constData());
    return mysql ? getSocket(mysql) : -1;
}

ino_t inodeOf(int fd)
{
    struct stat st = {};
    return ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode) ? st.st_ino : 0;
}

// Cuts the socket numbered fd when it is still the one of that inode and a
// history server's.
void cutSocket(int fd, ino_t inode, bool (*sameWait)(int tid, int fd), int tid)
{
    if (fd < 0) return;
    const int mine = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (mine < 0) return;
    const bool same = sameWait ? sameWait(tid, fd) : (inode != 0 && inodeOf(mine) == inode);
    if (same) {
        QSet<QPair<QString, int>> known;
        {
            Servers& all = servers();
            std::lock_guard lock(all.mutex);
            known = all.known;
        }
        if (isHistoryPeer(mine, known)) ::shutdown(mine, SHUT_RDWR);
    }
    ::close(mine);
}

bool isDown(const QString& key)
{
    Outages& o = outages();
    std::lock_guard lock(o.mutex);
    const auto at = o.lastFailureMs.constFind(key);
    return at != o.lastFailureMs.constEnd() && steadyMs() - *at < HistoryConnection::OutageMemoryMs;
}
} // namespace

QSqlDatabase HistoryConnection::configure(const QString& connectionName, const HistoryServerSettings& s)
{
    QSqlDatabase db = QSqlDatabase::contains(connectionName) ? QSqlDatabase::database(connectionName, false)
                                                             : QSqlDatabase::addDatabase(Driver, connectionName);
    db.close();
    {
        Servers& known = servers();
        std::lock_guard lock(known.mutex);
        known.known.insert({s.Server.trimmed(), s.Port});
    }
    db.setHostName(s.Server);
    db.setPort(s.Port);
    db.setDatabaseName(s.Database);
    db.setUserName(s.User);
    db.setPassword(s.Password);
    const int timeout = s.ConnectionTimeOut > 0 ? s.ConnectionTimeOut : 15;
    const int answer = s.ReadTimeOut > 0 ? s.ReadTimeOut : timeout;
    db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=%2;MYSQL_OPT_WRITE_TIMEOUT=%2")
                             .arg(timeout)
                             .arg(answer));
    return db;
}

bool HistoryConnection::open(const QString& connectionName, QString* error)
{
    if (const QString why = endedHere(); !why.isEmpty()) {
        if (error) *error = why;
        return false;
    }
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    const qint64 started = steadyMs();
    const bool opened = db.open();
    if (db.isValid()) noteOpen(serverKey(db), opened, started);
    if (opened) return true;
    if (error) *error = db.lastError().text();
    return false;
}

HistoryConnection::Result HistoryConnection::openFrom(const QString& connectionName, const HistoryServerSettings& s,
                                                      QString* error)
{
    if (!QSqlDatabase::isDriverAvailable(Driver)) {
        if (error) *error = QStringLiteral("The QMYSQL driver is not available");
        return Result::NoDriver;
    }
    QSqlDatabase db = configure(connectionName, s);
    if (!db.isValid()) {
        if (error) *error = QStringLiteral("The QMYSQL driver is not available");
        return Result::NoDriver;
    }
    if (const QString why = endedHere(); !why.isEmpty()) {
        if (error) *error = why;
        return Result::Refused;
    }
    const qint64 started = steadyMs();
    const bool opened = db.open();
    noteOpen(serverKey(s), opened, started);
    if (opened) {
        noteInUse(db);
        return Result::Open;
    }
    if (error) *error = safeText(db.lastError().text(), s);
    return Result::Refused;
}

HistoryConnection::Result HistoryConnection::openForReading(const QString& connectionName, const HistoryServerSettings& s,
                                                            QString* error)
{
    if (knownDown(s)) {
        if (error) *error = KnownDownText;
        return Result::Refused;
    }
    return openFrom(connectionName, HistoryTasks::bounded(s), error);
}

bool HistoryConnection::reopen(const QString& connectionName, QString* error)
{
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (db.isValid() && knownDown(db)) {
        // a connection opened before the server was found down would hold
        // the next statement for its whole read time-out
        db.close();
        if (error) *error = KnownDownText;
        return false;
    }
    if (db.isOpen()) return true;
    return open(connectionName, error);
}

bool HistoryConnection::knownDown(const HistoryServerSettings& s) { return isDown(serverKey(s)); }

bool HistoryConnection::knownDown(const QSqlDatabase& db) { return isDown(serverKey(db)); }

void HistoryConnection::noteLost(const HistoryServerSettings& s) { noteOutcome(serverKey(s), false); }


void HistoryConnection::endAll()
{
    g_ended = true;
    QSet<QPair<QString, int>> known;
    {
        Servers& all = servers();
        std::lock_guard lock(all.mutex);
        known = all.known;
    }
    if (known.isEmpty()) return;
    // A connection whose attempt began before the flag was set is cut here;
    // a socket closed and its number taken again meanwhile is looked at anew.
    const QStringList fds = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
    for (const QString& name : fds) {
        bool ok = false;
        const int fd = name.toInt(&ok);
        if (ok && isHistoryPeer(fd, known)) ::shutdown(fd, SHUT_RDWR);
    }
}

bool HistoryConnection::ended() { return g_ended; }

void HistoryConnection::endThreadWhen(const std::atomic<bool>* over) { t_over = over; }

void HistoryConnection::cutWaitOf(int tid)
{
    if (tid <= 0) return;
    // The number is held by a copy of its own before it is cut: a socket
    // closed and its number taken by another connection meanwhile (the
    // writer's, the broker's) is never the one cut. The copy is of the
    // thread's own socket when the thread still waits on that number after
    // it was made; else of one its owner closed, which nobody uses.
    if (const int fd = waitedDescriptor(tid); fd >= 0) {
        cutSocket(fd, 0, [](int t, int f) { return waitedDescriptor(t) == f; }, tid);
        return;
    }
    // A thread that waits on nothing may still be reading an answer that
    // never ends: a server that sends faster than the thread takes it in
    // never lets it wait. The socket of the connection it works on is cut
    // then, known by its inode.
    InUse used;
    {
        SocketsInUse& all = socketsInUse();
        std::lock_guard lock(all.mutex);
        used = all.byThread.value(tid);
    }
    cutSocket(used.fd, used.inode, nullptr, tid);
}

void HistoryConnection::noteInUse(const QSqlDatabase& db)
{
    const int fd = socketOf(db);
    const InUse used{fd, fd >= 0 ? inodeOf(fd) : 0};
    SocketsInUse& all = socketsInUse();
    std::lock_guard lock(all.mutex);
    // a thread on no connection (one that ends) leaves no entry behind
    if (used.inode == 0) all.byThread.remove(int(::gettid()));
    else all.byThread.insert(int(::gettid()), used);
}

void HistoryConnection::startAll() { g_ended = false; }

void HistoryConnection::disconnect(const QString& connectionName)
{
    if (QSqlDatabase::contains(connectionName)) QSqlDatabase::database(connectionName, false).close();
}

void HistoryConnection::remove(const QString& connectionName)
{
    if (!QSqlDatabase::contains(connectionName)) return;
    QSqlDatabase::database(connectionName, false).close();
    QSqlDatabase::removeDatabase(connectionName);
}

const QStringList& HistoryConnection::moduleConnectionNames()
{
    static const QStringList n{QStringLiteral("MyHistory"), QStringLiteral("MySQLAlarm"), QStringLiteral("MyEvent"),
                               QStringLiteral("MyChart")};
    return n;
}

QString HistoryConnection::bannerText(Result result, const HistoryServerSettings& s)
{
    if (result == Result::NoDriver) return CannotCreateConnectionText;
    return FailToConnectText + s.Server + QLatin1Char(':') + s.Database;
}

bool HistoryConnection::isConnectionError(const QSqlError& e)
{
    if (e.type() == QSqlError::ConnectionError) return true;
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok);
    if (!ok) return false;
    switch (code) {
    case 1040: // too many connections
    case 1053: // server shutdown in progress
    case 1927: // connection was killed
    case 2002: // cannot connect through the socket
    case 2003: // cannot connect to the server
    case 2006: // server has gone away
    case 2013: // lost connection during query (also a read time-out)
    case 2055: // lost connection at a system call
        return true;
    default:
        return false;
    }
}

QString HistoryConnection::quoteIdentifier(const QString& name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('`'), QStringLiteral("``"));
    return QLatin1Char('`') + quoted + QLatin1Char('`');
}

QString HistoryConnection::safeText(const QString& text, const HistoryServerSettings& s)
{
    if (s.Password.isEmpty()) return text;
    QString t = text;
    t.replace(s.Password, QStringLiteral("***"));
    return t;
}

} // namespace qr
