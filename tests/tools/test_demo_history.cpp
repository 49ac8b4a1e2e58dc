// The demo's private history server (tools/demo_history.sh), run as `make run`
// runs it: a real MariaDB server in the demo folder, the demo account, the
// history database made by the program's schema code, and the one terminal
// line when the server cannot start.
#include "peers/HeldFile.h"
#include "peers/Ports.h"
#include "peers/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <gtest/gtest.h>
#include <optional>

namespace qr::test {
namespace {

struct ToolRun {
    int exitCode = -1;
    QString output;
};

ToolRun runTool(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    p.waitForFinished(240000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

QString source(const char* path) { return QStringLiteral(QR_SOURCE_DIR "/") + QLatin1String(path); }

class DemoHistory : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(runTool(source("tools/make-demo.sh"), {dir.path(), QStringLiteral(QR_BINARY_DIR)}).exitCode, 0);
    }
    void TearDown() override { history({QStringLiteral("stop"), dir.path(), QString::number(port)}); }
    ToolRun history(QStringList arguments)
    {
        arguments << QStringLiteral(QR_NEWDB);
        return runTool(source("tools/demo_history.sh"), arguments);
    }
    QString setting(const QString& column)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("demo-config"));
        db.setDatabaseName(dir.file(QStringLiteral("Quantrove.mdb")));
        QString value;
        if (db.open()) {
            QSqlQuery q(QStringLiteral("SELECT %1 FROM configurasi ORDER BY ID LIMIT 1").arg(column), db);
            if (q.next()) value = q.value(0).toString();
        }
        db = {};
        QSqlDatabase::removeDatabase(QStringLiteral("demo-config"));
        return value;
    }
    TempDir dir{QStringLiteral("demo")};
    quint16 port = freeTcpPort();
};

TEST_F(DemoHistory, StartsAPrivateServerWithTheHistoryDatabaseAndStopsIt)
{
    const ToolRun started = history({QStringLiteral("start"), dir.path(), QString::number(port)});
    ASSERT_EQ(started.exitCode, 0) << started.output.toStdString();
    EXPECT_EQ(started.output.trimmed(),
              QStringLiteral("demo: history on MariaDB 127.0.0.1:%1 (data folder %2/mariadb)").arg(port).arg(dir.path()));

    // the program's settings name this server, with a password of its own
    EXPECT_EQ(setting(QStringLiteral("MySQLPort")).toInt(), port);
    const QString password = setting(QStringLiteral("MySQLPassword"));
    EXPECT_GE(password.size(), 16);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("demo-history"));
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(port);
        db.setUserName(setting(QStringLiteral("MySQLUserName")));
        db.setPassword(password);
        db.setDatabaseName(setting(QStringLiteral("MySQLDatabaseName")));
        ASSERT_TRUE(db.open());
        QSqlQuery q(QStringLiteral("SELECT count(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE()"
                                   " AND TABLE_NAME IN ('tagitem', 'taglog', 'tagevent', 'alarmlog')"),
                    db);
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 4);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("demo-history"));

    // a second start finds the running server and keeps the password
    const ToolRun again = history({QStringLiteral("start"), dir.path(), QString::number(port)});
    EXPECT_EQ(again.exitCode, 0) << again.output.toStdString();
    EXPECT_EQ(setting(QStringLiteral("MySQLPassword")), password);

    EXPECT_EQ(history({QStringLiteral("stop"), dir.path(), QString::number(port)}).exitCode, 0);
    EXPECT_FALSE(tcpPortOpen(port));
}

// Another program holds the configuration file (an sqlite3 shell inside
// BEGIN EXCLUSIVE) as the script reads its settings: the script waits for
// it, and history runs once it is free; the server it started is the one
// the settings name.
TEST_F(DemoHistory, AConfigurationFileHeldForAMomentIsWaitedFor)
{
    std::optional<HeldFile> other;
    other.emplace(dir.file(QStringLiteral("Quantrove.mdb")), Hold::Exclusive);
    ASSERT_TRUE(other->held());
    QProcess script;
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(source("tools/demo_history.sh"), {QStringLiteral("start"), dir.path(), QString::number(port), QStringLiteral(QR_NEWDB)});
    ASSERT_TRUE(script.waitForStarted());
    // held until the server is up and the script reads the file
    QElapsedTimer t;
    t.start();
    while (!tcpPortOpen(port) && t.elapsed() < 120000 && script.state() == QProcess::Running) script.waitForFinished(100);
    script.waitForFinished(2000);
    other->release();
    ASSERT_TRUE(script.waitForFinished(240000));
    const QString output = QString::fromUtf8(script.readAll());
    EXPECT_EQ(script.exitCode(), 0) << output.toStdString();
    EXPECT_EQ(output.trimmed(), QStringLiteral("demo: history on MariaDB 127.0.0.1:%1 (data folder %2/mariadb)").arg(port).arg(dir.path()));
    EXPECT_GE(setting(QStringLiteral("MySQLPassword")).size(), 16);
}

TEST_F(DemoHistory, APortThatIsTakenLeavesTheDemoWithoutHistoryInOneLine)
{
    QProcess holder; // something else listens on the port
    holder.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral("import socket,time\ns=socket.socket()\ns.bind(('127.0.0.1',%1))\n"
                                                       "s.listen()\nprint('up',flush=True)\ntime.sleep(300)").arg(port)});
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    const ToolRun started = history({QStringLiteral("start"), dir.path(), QString::number(port)});
    holder.kill();
    holder.waitForFinished();
    EXPECT_EQ(started.exitCode, 1);
    EXPECT_EQ(started.output, QStringLiteral("demo: history is off (port %1 is taken); the demo runs without it\n").arg(port));
    EXPECT_TRUE(setting(QStringLiteral("MySQLPassword")).isEmpty());
}

} // namespace
} // namespace qr::test

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
