// The queue that stores rows off the main thread while another program holds
// the file: what waits stays in order, a keyed row keeps its newest state in
// one place, and past the cap new rows are dropped and counted once.
#include "peers/HeldFile.h"
#include "platform/ConfigWriteQueue.h"
#include "platform/FileLog.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qr;

namespace {

QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "test_config_write_queue";
    static char* argv[] = {name, nullptr};
    static QCoreApplication a(argc, argv);
    return a;
}

QString fileLog()
{
    QFile f(FileLog::path());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST(ConfigWriteQueue, HeldFileKeepsOrderNewestKeyedStateAndCountsWhatTheCapDrops)
{
    app();
    QTemporaryDir dir;
    const QString path = dir.filePath("Quantrove.mdb");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("setup"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("CREATE TABLE rows (id INTEGER PRIMARY KEY, v TEXT)"));
        ASSERT_TRUE(q.exec("CREATE TABLE latch (id INTEGER PRIMARY KEY, n INTEGER)"));
        ASSERT_TRUE(q.exec("INSERT INTO latch VALUES (1, 0)"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("setup"));
    FileLog::open(dir.path(), QStringLiteral("Quantrove"));
    {
        ConfigWriteQueue queue(path, QStringLiteral("Test writes"), 3);
        test::HeldFile held(path);
        ASSERT_TRUE(held.held());
        const auto row = [&](const char* v) { queue.post({"INSERT INTO rows (v) VALUES (?)", {v}, "row", {}}); };
        row("a");
        for (int n = 1; n <= 50; ++n) queue.post({"UPDATE latch SET n = ? WHERE id = 1", {n}, "latch", "latch 1"});
        row("b");
        row("c"); // past the cap
        row("d");
        EXPECT_FALSE(queue.waitWritten(300));
        // The writer's first try, the one the held file refuses, may come
        // later than that on a loaded machine: the file is let go only once
        // it was tried and refused, or a late first try would simply succeed.
        QDeadlineTimer refused(20000);
        while (!fileLog().contains("Test writes not stored, tried again: ") && !refused.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        held.release();
        ASSERT_TRUE(queue.waitWritten(20000));
        QDeadlineTimer deadline(20000);
        while (!fileLog().contains("are stored again") && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    const QString log = fileLog();
    FileLog::close();
    EXPECT_EQ(log.count("Test writes not stored, tried again: "), 1) << log.toStdString();
    EXPECT_EQ(log.count("Test writes are stored again"), 1);
    EXPECT_EQ(log.count("Test writes: 2 dropped while the file was held (at most 3 wait)"), 1);

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
    db.setDatabaseName(path);
    ASSERT_TRUE(db.open());
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec("SELECT group_concat(v, '') FROM (SELECT v FROM rows ORDER BY id)") && q.next());
    EXPECT_EQ(q.value(0).toString(), "ab");
    ASSERT_TRUE(q.exec("SELECT n FROM latch") && q.next());
    EXPECT_EQ(q.value(0).toInt(), 50);
}

} // namespace
