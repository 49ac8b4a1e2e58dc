// The queue that stores rows off the main thread while another program holds
// the file: what waits stays in order, a keyed row keeps its newest state in
// one place, and past the cap new rows are dropped and counted once.
#include "peers/HeldFile.h"
#include "platform/ConfigWriteQueue.h"
#include "platform/FileLog.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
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

// Whether a row a statement added is there: by its id and value, or (as
// the outbox's row is looked for) also gone with its id handed out.
const QString RowCheck = QStringLiteral("SELECT 1 FROM rows WHERE id = ? AND v IS ?");
const QString IdCheck = QStringLiteral("SELECT 1 FROM (SELECT ? AS id) AS noted WHERE EXISTS (SELECT 1 FROM rows WHERE id = noted.id AND v IS ?) "
                                       "OR (NOT EXISTS (SELECT 1 FROM rows WHERE id = noted.id) "
                                       "AND noted.id <= (SELECT seq FROM sqlite_sequence WHERE name = 'rows'))");
const QString SlowRead =
    QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 6000000) SELECT count(*) FROM c");

// The statements the tests post: a journal read back takes only these.
const std::vector<WriteJournal::Kind> Kinds{
    {"INSERT INTO rows (v) VALUES (?)", {}, "row"},
    {"INSERT INTO rows (v) VALUES (?)", RowCheck, "row"},
    {"INSERT INTO rows (v) VALUES (?)", IdCheck, "row"},
    {"INSERT INTO missing (v) VALUES (?)", {}, "broken row"},
    {SlowRead, {}, "slow read"},
    {"UPDATE latch SET n = ? WHERE id = 1", {}, "latch"},
    {"UPDATE mail SET sent = 1, last = ? WHERE id = 1", {}, "throttle"},
    {"UPDATE mail SET sent = 0 WHERE id = 1", {}, "rearm"},
};

// A folder of its own: the configuration file the statements make, a journal
// beside it, the file log in the folder, and a connection of the test's own
// to change the file behind the queue's back and read what it stored.
class Folder {
public:
    ~Folder()
    {
        FileLog::close();
        if (m_name.isEmpty()) return;
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    void make(std::initializer_list<const char*> statements)
    {
        app();
        static int made = 0;
        m_name = QStringLiteral("folder %1").arg(++made);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path());
        ASSERT_TRUE(db.open());
        for (const char* sql : statements) ASSERT_NO_FATAL_FAILURE(run(sql));
        FileLog::open(m_dir.path(), QStringLiteral("Quantrove"));
    }
    QString path() const { return m_dir.filePath("Quantrove.mdb"); }
    QString journal() const { return m_dir.filePath("writes.journal"); }
    QString filePath(const char* name) const { return m_dir.filePath(name); }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name); }
    void run(const char* sql) { ASSERT_TRUE(QSqlQuery(db()).exec(sql)) << sql; }
    // The first column of the query's first row.
    QString value(const char* sql)
    {
        QSqlQuery q(db());
        if (q.exec(sql) && q.next()) return q.value(0).toString();
        ADD_FAILURE() << "no row: " << sql;
        return {};
    }

private:
    QTemporaryDir m_dir;
    QString m_name;
};

TEST(ConfigWriteQueue, HeldFileKeepsOrderNewestKeyedStateAndCountsWhatTheCapDrops)
{
    Folder folder;
    ASSERT_NO_FATAL_FAILURE(folder.make({"CREATE TABLE rows (id INTEGER PRIMARY KEY, v TEXT)",
                                         "CREATE TABLE latch (id INTEGER PRIMARY KEY, n INTEGER)", "INSERT INTO latch VALUES (1, 0)"}));
    const QString path = folder.path();
    {
        ConfigWriteQueue queue(path, QStringLiteral("Test writes"), 3);
        test::HeldFile held(path);
        ASSERT_TRUE(held.held());
        const auto row = [&](const char* v) { queue.post({"INSERT INTO rows (v) VALUES (?)", {v}, "row", {}}); };
        row("a");
        // the first try under way or over before the rest comes: what the
        // cap counts does not hang on when the queue's thread wakes
        EXPECT_FALSE(queue.waitWritten(300));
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
    EXPECT_EQ(log.count("Test writes not stored, tried again: "), 1) << log.toStdString();
    EXPECT_EQ(log.count("Test writes are stored again"), 1);
    EXPECT_EQ(log.count("Test writes: 2 dropped while the file was held (at most 3 wait)"), 1);
    EXPECT_EQ(folder.value("SELECT group_concat(v, '') FROM (SELECT v FROM rows ORDER BY id)"), "ab") << log.toStdString();
    EXPECT_EQ(folder.value("SELECT n FROM latch"), "50");
}

// A statement failing for a cause of its own while another program only
// reads the file is told and left behind, not taken for a held file and
// tried again until the reader goes.
TEST(ConfigWriteQueue, AStatementsOwnFailureWhileAnotherProgramReadsIsToldAtOnce)
{
    Folder folder;
    ASSERT_NO_FATAL_FAILURE(folder.make({"CREATE TABLE rows (id INTEGER PRIMARY KEY, v TEXT)"}));
    {
        ConfigWriteQueue queue(folder.path(), QStringLiteral("Test writes"), 100);
        test::HeldFile reader(folder.path(), test::Hold::Read);
        ASSERT_TRUE(reader.held());
        queue.post({"INSERT INTO gone (v) VALUES (?)", {"x"}, "row of a dropped table", {}});
        QDeadlineTimer told(20000);
        while (!fileLog().contains("Test writes: row of a dropped table not stored: ") && !told.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(fileLog().contains("Test writes: row of a dropped table not stored: no such table: gone")) << fileLog().toStdString();
    }
}

// What waits for a held file when the program ends is in the journal, and
// the next queue on the folder stores it first. That journal went through an
// abrupt end: its last entry is cut short (read up to the entry before, one
// line says so), and the first row had been stored and its row id noted
// when the end came before the mark (stored once, not twice).
TEST(ConfigWriteQueue, JournalOfAnAbruptEndIsStoredOnceUpToItsLastWholeEntry)
{
    Folder folder;
    ASSERT_NO_FATAL_FAILURE(folder.make({"CREATE TABLE rows (id INTEGER PRIMARY KEY AUTOINCREMENT, v TEXT)",
                                         "CREATE TABLE latch (id INTEGER PRIMARY KEY, n INTEGER)", "INSERT INTO latch VALUES (1, 0)"}));
    const QString path = folder.path();
    const QString journal = folder.journal();
    const QString& check = RowCheck;
    {
        ConfigWriteQueue queue(path, QStringLiteral("Test writes"), 100, journal, Kinds);
        test::HeldFile held(path);
        ASSERT_TRUE(held.held());
        for (const char* v : {"a", "b"}) queue.post({"INSERT INTO rows (v) VALUES (?)", {v}, "row", {}, check});
        queue.post({"UPDATE latch SET n = ? WHERE id = 1", {7}, "latch", "latch 1"});
        queue.post({"INSERT INTO rows (v) VALUES (?)", {"c"}, "row", {}, check});
        queue.end();
    }
    EXPECT_TRUE(fileLog().contains("Test writes not stored at the end (1 x latch, 3 x row), kept for the next start: "))
        << fileLog().toStdString();
    {
        // the first row went in with id 5 before the end; the last entry is cut
        QFile f(journal);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = f.readAll().split('\n');
        f.close();
        ASSERT_EQ(lines.size(), 5); // four entries and the empty rest after the last newline
        ASSERT_NO_FATAL_FAILURE(folder.run("INSERT INTO rows (id, v) VALUES (5, 'a')"));
        lines.insert(1, R"({"r":[["1","5"]]})");
        lines.removeLast();
        lines.last().chop(4);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(lines.join('\n'));
    }
    {
        ConfigWriteQueue queue(path, QStringLiteral("Test writes"), 100, journal, Kinds);
        ASSERT_TRUE(queue.waitWritten(20000));
        QDeadlineTimer deadline(20000);
        while (!fileLog().contains("read up to its last whole entry") && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    const QString log = fileLog();
    EXPECT_EQ(log.count("ends in a part of an entry"), 1) << log.toStdString();
    EXPECT_EQ(QFileInfo(journal).size(), 0) << "nothing waits";
    EXPECT_EQ(folder.value("SELECT group_concat(v, '') FROM (SELECT v FROM rows ORDER BY id)"), "ab");
    EXPECT_EQ(folder.value("SELECT n FROM latch"), "7");
}

// A journal read back while the file is still held is written anew and
// kept again at the end: a row whose id its first run noted before a commit
// the kill cut (so the row is not there) survives that second run too, and
// the start after it stores it.
TEST(ConfigWriteQueue, RowNotedBeforeACutCommitSurvivesASecondHeldRun)
{
    Folder folder;
    ASSERT_NO_FATAL_FAILURE(folder.make({"CREATE TABLE rows (id INTEGER PRIMARY KEY AUTOINCREMENT, v TEXT)"}));
    const QString path = folder.path();
    const QString journal = folder.journal();
    const QString& check = RowCheck;
    {
        test::HeldFile held(path);
        ASSERT_TRUE(held.held());
        {
            ConfigWriteQueue queue(path, QStringLiteral("Test writes"), 100, journal, Kinds);
            queue.post({"INSERT INTO rows (v) VALUES (?)", {"a"}, "row", {}, check});
            queue.end();
        }
        {
            // the row's id noted, then the kill before its commit
            QFile f(journal);
            ASSERT_TRUE(f.open(QIODevice::Append));
            f.write("{\"r\":[[\"1\",\"5\"]]}\n");
        }
        ConfigWriteQueue queue(path, QStringLiteral("Test writes"), 100, journal, Kinds);
        queue.end();
    }
    {
        ConfigWriteQueue queue(path, QStringLiteral("Test writes"), 100, journal, Kinds);
        EXPECT_TRUE(queue.waitWritten(20000));
    }
    EXPECT_EQ(folder.value("SELECT group_concat(v, '') FROM rows"), "a") << fileLog().toStdString();
}

// A batch with a statement that fails on its own is stored one statement
// at a time. A row stored so has its id noted before its commit as in a
// batch: an end after the commit and before the mark leaves a journal that
// does not add the row again, even when it was deleted meanwhile (an outbox
// row sent). The journal as such an end leaves it is taken while a slow
// statement after the row keeps the batch from being marked.
TEST(ConfigWriteQueue, RowStoredAloneIsNotAddedAgainAfterAnEndBeforeItsMark)
{
    Folder folder;
    ASSERT_NO_FATAL_FAILURE(folder.make({"CREATE TABLE rows (id INTEGER PRIMARY KEY AUTOINCREMENT, v TEXT)"}));
    const QString path = folder.path();
    const QString journal = folder.journal();
    QSqlDatabase setup = folder.db();
    const QString& check = IdCheck;
    QByteArray leftAtTheEnd;
    {
        ConfigWriteQueue queue(path, QStringLiteral("Test writes"), 100, journal, Kinds);
        {
            test::HeldFile held(path);
            ASSERT_TRUE(held.held());
            queue.post({"INSERT INTO missing (v) VALUES (?)", {"x"}, "broken row"});
            queue.post({"INSERT INTO rows (v) VALUES (?)", {"a"}, "row", {}, check});
            queue.post({SlowRead, {},
                        "slow read"});
            // A loaded machine may have the writer take the first post
            // alone and try it only once the file is free: the row would
            // then go in with the slow read, never alone. The file is let go
            // once the tries refused make an outage, when all three wait as one batch.
            QDeadlineTimer refused(20000);
            while (!fileLog().contains("Test writes not stored, tried again: ") && !refused.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            ASSERT_FALSE(refused.hasExpired()) << fileLog().toStdString();
        }
        QDeadlineTimer deadline(60000);
        for (;;) {
            QSqlQuery q(setup);
            if (q.exec("SELECT 1 FROM rows") && q.next()) break;
            ASSERT_FALSE(deadline.hasExpired()) << fileLog().toStdString();
            QThread::msleep(2);
        }
        QFile f(journal);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        leftAtTheEnd = f.readAll();
        ASSERT_TRUE(QSqlQuery(setup).exec("DELETE FROM rows"));
        EXPECT_TRUE(queue.waitWritten(120000));
    }
    {
        QFile f(journal);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(leftAtTheEnd);
    }
    {
        ConfigWriteQueue queue(path, QStringLiteral("Test writes"), 100, journal, Kinds);
        EXPECT_TRUE(queue.waitWritten(120000));
    }
    ASSERT_TRUE(leftAtTheEnd.contains(R"("w":"row")")) << "the journal is taken before the row is marked stored";
    EXPECT_EQ(folder.value("SELECT COUNT(*) FROM rows"), "0") << leftAtTheEnd.toStdString() << fileLog().toStdString();
}

// A file held for long while a keyed row is posted every pass: the journal
// holds what waits, not every state the row went through.
TEST(ConfigWriteQueue, JournalOfALongHoldStaysNearWhatWaits)
{
    Folder folder;
    ASSERT_NO_FATAL_FAILURE(folder.make({"CREATE TABLE latch (id INTEGER PRIMARY KEY, n INTEGER)", "INSERT INTO latch VALUES (1, 0)"}));
    const QString path = folder.path();
    const QString journal = folder.journal();
    const int posts = 60000;
    qint64 size = 0;
    {
        ConfigWriteQueue queue(path, QStringLiteral("Test writes"), 100, journal, Kinds);
        test::HeldFile held(path);
        ASSERT_TRUE(held.held());
        for (int n = 1; n <= posts; ++n) queue.post({"UPDATE latch SET n = ? WHERE id = 1", {n}, "latch", "latch 1"});
        // every post's line is about 100 bytes: all of them are near 6 MB
        QDeadlineTimer deadline(20000);
        while ((size = QFileInfo(journal).size()) > 3 * 512 * 1024 && !deadline.hasExpired()) QThread::msleep(20);
        queue.end();
    }
    EXPECT_LT(size, 3 * 512 * 1024);
    {
        ConfigWriteQueue queue(path, QStringLiteral("Test writes"), 100, journal, Kinds);
        EXPECT_TRUE(queue.waitWritten(20000));
    }
    EXPECT_EQ(folder.value("SELECT n FROM latch"), QString::number(posts));
}

// A start that cannot write the journal anew (a full disk; here a folder
// planted where its new file goes) stores what the last run left and marks
// it in the old file: the start after it does not store it again.
TEST(ConfigWriteQueue, JournalNotWrittenAnewStillTakesItsMarks)
{
    Folder folder;
    ASSERT_NO_FATAL_FAILURE(folder.make({"CREATE TABLE rows (id INTEGER PRIMARY KEY AUTOINCREMENT, v TEXT)"}));
    const QString path = folder.path();
    const QString journal = folder.journal();
    const QString& check = RowCheck;
    {
        ConfigWriteQueue queue(path, QStringLiteral("Test writes"), 100, journal, Kinds);
        test::HeldFile held(path);
        ASSERT_TRUE(held.held());
        for (const char* v : {"a", "b"}) queue.post({"INSERT INTO rows (v) VALUES (?)", {v}, "row", {}, check});
        queue.end();
    }
    ASSERT_TRUE(QDir().mkpath(folder.filePath("writes.journal.new/in the way")));
    {
        ConfigWriteQueue queue(path, QStringLiteral("Test writes"), 100, journal, Kinds);
        EXPECT_TRUE(queue.waitWritten(20000));
        queue.post({"INSERT INTO rows (v) VALUES (?)", {"c"}, "row", {}, check});
        EXPECT_TRUE(queue.waitWritten(20000));
    }
    ASSERT_TRUE(QDir(folder.filePath("writes.journal.new")).removeRecursively());
    {
        ConfigWriteQueue queue(path, QStringLiteral("Test writes"), 100, journal, Kinds);
        EXPECT_TRUE(queue.waitWritten(20000));
    }
    EXPECT_EQ(folder.value("SELECT group_concat(v, '') FROM (SELECT v FROM rows ORDER BY id)"), "abc") << fileLog().toStdString();
}

// A keyed row given again while another statement on the same row waits
// between (a message's throttle, a panel switch's rearm, the throttle of the
// next message): the file ends at the newest, whether the held file is let
// go or the program ends and the next start stores what its journal kept.
TEST(ConfigWriteQueue, KeyedRowGivenAgainEndsAtItsNewestOverWhatCameBetween)
{
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "stored by the next start" : "stored once the file is free");
        Folder folder;
        ASSERT_NO_FATAL_FAILURE(
            folder.make({"CREATE TABLE mail (id INTEGER PRIMARY KEY, sent INTEGER, last INTEGER)", "INSERT INTO mail VALUES (1, 0, 0)"}));
        const QString path = folder.path();
        const QString journal = folder.journal();
        {
            ConfigWriteQueue queue(path, QStringLiteral("Test writes"), 100, journal, Kinds);
            test::HeldFile held(path);
            ASSERT_TRUE(held.held());
            const auto throttle = [&](int last) {
                queue.post({"UPDATE mail SET sent = 1, last = ? WHERE id = 1", {last}, "throttle", "mail 1"});
            };
            throttle(5);
            queue.post({"UPDATE mail SET sent = 0 WHERE id = 1", {}, "rearm", "rearm 1"});
            throttle(9);
            if (restart) {
                queue.end();
            } else {
                EXPECT_FALSE(queue.waitWritten(300));
                held.release();
                ASSERT_TRUE(queue.waitWritten(20000));
            }
        }
        if (restart) {
            ConfigWriteQueue queue(path, QStringLiteral("Test writes"), 100, journal, Kinds);
            ASSERT_TRUE(queue.waitWritten(20000));
        }
        EXPECT_EQ(folder.value("SELECT sent || ' ' || last FROM mail"), "1 9");
    }
}

} // namespace
