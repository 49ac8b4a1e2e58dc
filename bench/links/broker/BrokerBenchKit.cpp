/*
 * Builds the two brokers the benches compare and the helpers that time and measure them. Ours
 * creates a configuration database in its temporary directory, fills users and variables in one
 * transaction, and hands the broker a host that points at its own registry, state and value list.
 * It then listens on a free local port. Mosquitto writes a config file, plus an optional password
 * file, and starts the process. report keeps each rate in g_rates under its key. The /proc readers
 * give memory and CPU figures for this process or another.
 */
#include "BrokerBenchKit.h"

#include "SchemaScript.h"
#include "peers/Ports.h"
#include "platform/ConfigDatabase.h"
#include "platform/FileLog.h"
#include "platform/Notices.h"
#include "platform/PasswordHash.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTimer>

#include <ctime>
#include <unistd.h>

namespace qr::bench {

std::map<std::string, double> g_rates;
std::vector<std::string> g_lines;

// pred is checked before the timeout, so a condition that already holds returns true even with a
// zero timeout.
bool waitUntil(const std::function<bool()>& pred, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs) return false;
        // waits for events instead of spinning, so the bench takes no core
        // from the broker it measures
        QEventLoop loop;
        // The 2 ms timer wakes the nested loop, so pred is checked again even when no other event
        // arrives.
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

Ours::Ours(int variables, int users, const BuiltInBroker::Limits& limits)
{
    // The database file must exist before ConfigDatabase::open can attach to it.
    schema::createDatabase(dir.filePath("Quantrove.mdb"), schema::Kind::Config, false);
    db = ConfigDatabase::open(QStringLiteral("bench"), dir.filePath("Quantrove.mdb"));
    FileLog::open(dir.path() + QLatin1Char('/'), QStringLiteral("bench"));
    Notices::install(std::make_shared<RecordedNotices>());
    registry.reset(QStringLiteral("op"));
    // One transaction around thousands of inserts gives a single commit instead of one per row.
    db.transaction();
    QSqlQuery q(db);
    q.exec(QStringLiteral("INSERT INTO TagUser (UserName, UserPassword, CanWrite) VALUES ('writer', 'secret', 1)"));
    // one hash for all (it is slow to make); each user has a row of its own
    const QString hash = users > 0 ? PasswordHash::make(QStringLiteral("secret")) : QString();
    // The prepared query is reused for each row; each exec uses the values bound just before it.
    q.prepare(QStringLiteral("INSERT INTO TagUser (UserName, UserPassword, CanWrite) VALUES (?, ?, 0)"));
    for (int i = 0; i < users; ++i) {
        q.addBindValue(QStringLiteral("user%1").arg(i));
        q.addBindValue(hash);
        q.exec();
    }
    q.prepare(QStringLiteral("INSERT INTO TagVariable (Notes, ReadOnly) VALUES (?, 0)"));
    for (int i = 0; i < variables; ++i) {
        q.addBindValue(QStringLiteral("V%1").arg(i));
        q.exec();
        // The registry gets one entry per inserted row, in the same order as the table's rows.
        registry.appendBoth(QStringLiteral("V%1").arg(i), QStringLiteral("0"), QStringLiteral("0"));
    }
    db.commit();
    broker = std::make_unique<BuiltInBroker>();
    broker->setLimits(limits);
    BrokerHost host;
    host.registry = &registry;
    host.state = &state;
    host.MainDataNew = &MainDataNew;
    QSqlDatabase d = db;
    // The lambda holds its own copy of the connection handle, so the broker can ask for the
    // database later.
    host.database = [d] { return d; };
    broker->setHost(std::move(host));
    broker->setListenAddress(QHostAddress::LocalHost);
    port = test::freeTcpPort();
    broker->setPort(QString::number(port));
    broker->listen();
}

Ours::~Ours()
{
    // The broker and the host copy of the connection it owns go first, so nothing still uses the
    // database when it is closed by name.
    broker.reset();
    db = QSqlDatabase();
    ConfigDatabase::close(QStringLiteral("bench"));
    FileLog::close();
}

int Ours::loggedIn() const
{
    int n = 0;
    // The comparison adds 1 for each session in the LoggedIn stage and 0 for any other.
    for (const auto& s : broker->sessions()) n += s->stage == broker::BrokerSession::Stage::LoggedIn;
    return n;
}

Mosquitto::Mosquitto(const QByteArray& passwords) : port(test::freeTcpPort())
{
    QByteArray access("allow_anonymous true\n");
    if (!passwords.isEmpty()) {
        QFile p(dir.file(QStringLiteral("passwords")));
        p.open(QIODevice::WriteOnly);
        p.write(passwords);
        p.close();
        // mosquitto_passwd -U replaces the plain passwords in the file with hashes, in place.
        QProcess::execute(QStringLiteral("mosquitto_passwd"), {QStringLiteral("-U"), p.fileName()});
        access = "allow_anonymous false\npassword_file " + p.fileName().toUtf8() + "\n";
    }
    QFile f(dir.file(QStringLiteral("mosquitto.conf")));
    f.open(QIODevice::WriteOnly);
    f.write("listener " + QByteArray::number(port) + " 127.0.0.1\n" + access + "max_queued_messages 10000000\n"
            "max_queued_bytes 0\npersistence false\nuser root\n");
    f.close();
    process.start(QStringLiteral("mosquitto"), {QStringLiteral("-c"), f.fileName()}, dir.file(QStringLiteral("log")));
    waitUntil([&] { return test::tcpPortOpen(port); }, 10000);
}

Mosquitto::~Mosquitto() { process.stop(); }

void report(benchmark::State& state, const char* key, double seconds, double messages)
{
    state.SetIterationTime(seconds);
    // For example, 200,000 messages in 2 s give 100,000 msgs_per_s.
    state.counters["msgs_per_s"] = messages / seconds;
    g_rates[key] = messages / seconds;
}

std::unique_ptr<QProcess> startClient(const QStringList& args)
{
    auto p = std::make_unique<QProcess>();
    // Starts this executable again with args, so it runs in a client role.
    p->start(QCoreApplication::applicationFilePath(), args);
    p->waitForStarted(5000);
    return p;
}

QByteArray clientLine(QProcess& client, int timeoutMs)
{
    waitUntil([&] { return client.canReadLine() || client.state() == QProcess::NotRunning; }, timeoutMs);
    // A partial line without its end of line is not returned.
    return client.canReadLine() ? client.readLine().trimmed() : QByteArray();
}

qint64 monotonicUs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // For example, 3 s and 250,000,000 ns give 3,250,000 µs.
    return qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

static QByteArray procFile(qint64 pid, const char* name)
{
    QFile f(pid == 0 ? QStringLiteral("/proc/self/%1").arg(QLatin1String(name))
                     : QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    // An unreadable file gives an empty array, which makes both callers return 0.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

qint64 residentBytes(qint64 pid)
{
    for (const QByteArray& line : procFile(pid, "status").split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

double processCpuSeconds(qint64 pid)
{
    // fields 14 and 15 of stat (utime, stime) after the parenthesised name
    const QByteArray stat = procFile(pid, "stat");
    // The last ')' is used because the process name inside the parentheses may itself contain
    // spaces or ')'.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) return 0;
    // Skipping ") " starts the list at field 3, so field 14 is index 11.
    const QList<QByteArray> f = stat.mid(close + 2).split(' ');
    if (f.size() < 13) return 0;
    // Converts clock ticks to seconds. For example, 250 ticks at 100 ticks per second give 2.5 s.
    return double(f[11].toLongLong() + f[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

} // namespace qr::bench
