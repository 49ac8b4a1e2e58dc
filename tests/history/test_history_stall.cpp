// The history server stops answering (a stalled disk, a paused machine) while
// an INSERT of the writer is on its way, for longer than the read time-out,
// and runs the statement after all once it goes on. Those rows must not be
// written a second time: not by the writer's next attempt, nor by the next
// start from the spool file when the program quit meanwhile.
#include "HistoryFixture.h"
#include "history/HistoryLogger.h"
#include "history/HistoryWriter.h"

#include <QElapsedTimer>
#include <QThread>
#include <csignal>
#include <functional>

using namespace qr;
using namespace qr::test;

namespace {

// One table's rows, each told apart by the column named `distinct`.
struct TableCase {
    const char* table;
    const char* distinct;
    int rows; // several statements of HistoryWriter::RowsPerStatement
    std::function<void(VariableRegistry&, int)> queue;
};

QString at(int i, bool millis = true)
{
    const QString s = QStringLiteral("2026-12-13 10:%1:%2").arg(i / 60000 % 60, 2, 10, QChar('0')).arg(i / 1000 % 60, 2, 10, QChar('0'));
    return millis ? s + QStringLiteral(".%1").arg(i % 1000, 3, 10, QChar('0')) : s;
}

const TableCase Tables[] = {
    {"taglog", "DataDateTime", 2000, [](VariableRegistry& r, int i) { r.LogQueue.append({1, at(i), QString::number(i), 0}); }},
    {"alarmlog", "AlarmMessage", 1000,
     [](VariableRegistry& r, int i) {
         r.AlarmQueue.append({1, at(i), "91", "20", "80", QStringLiteral("Level high %1").arg(i), 2, 4, 0});
     }},
    {"tagevent", "EventName", 1000,
     [](VariableRegistry& r, int i) { r.EventQueue.append({QStringLiteral("Fill %1").arg(i), at(i * 1000, false), 1, "on", 0}); }},
};

class HistoryStallTest : public HistoryFixture {
protected:
    void SetUp() override
    {
        HistoryFixture::SetUp();
        settings.ConnectionTimeOut = 2;
        createHistory();
        watch = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("watch"));
        peer.applyTo(watch, settings.Database);
        ASSERT_TRUE(watch.open());
    }
    void TearDown() override
    {
        goOn();
        watch.close();
        watch = {};
        QSqlDatabase::removeDatabase(QStringLiteral("watch"));
        HistoryFixture::TearDown();
    }

    int watched(const QString& sql)
    {
        QSqlQuery q(watch);
        return q.exec(sql) && q.next() ? q.value(0).toInt() : -1;
    }
    // the writer's INSERTs of the table that run (not those being prepared)
    int inserts(const char* table)
    {
        return watched(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                                      "WHERE COMMAND = 'Execute' AND INFO LIKE 'INSERT IGNORE INTO %1%'")
                           .arg(QLatin1String(table)));
    }
    // The server stops the moment an INSERT of the table is at work there.
    bool stallDuringAnInsert(const char* table)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000) {
            if (inserts(table) > 0) {
                ::kill(peer.pid(), SIGSTOP);
                stopped = true;
                return true;
            }
        }
        return false;
    }
    // The server goes on and finishes what it had been sent.
    void goOn()
    {
        if (!stopped) return;
        ::kill(peer.pid(), SIGCONT);
        stopped = false;
    }
    // The connection the writer gave up is gone at the server too: the
    // statement it held has run.
    void waitUntilTheServerIsDone()
    {
        const QString others = QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                                              "WHERE ID <> CONNECTION_ID() AND USER = SUBSTRING_INDEX(USER(), '@', 1)");
        QElapsedTimer t;
        t.start();
        while (watched(others) != 0 && t.elapsed() < 20000) QThread::msleep(10);
        ASSERT_EQ(watched(others), 0);
    }
    int rowsIn(const TableCase& c) { return watched(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(c.table))); }
    int distinctIn(const TableCase& c)
    {
        return watched(QStringLiteral("SELECT COUNT(DISTINCT %1) FROM %2").arg(QLatin1String(c.distinct), QLatin1String(c.table)));
    }

    QSqlDatabase watch;
    bool stopped = false;
};

} // namespace

// The writer gives the batch up at the read time-out and tries again after
// its pause: the rows the server wrote after all are found, not sent again.
TEST_F(HistoryStallTest, AStatementRunAfterTheWriterGaveUpIsNotWrittenTwice)
{
    VariableRegistry registry;
    HistoryWriter writer(registry, settings);
    for (const TableCase& c : Tables) {
        SCOPED_TRACE(c.table);
        c.queue(registry, 0); // the connection is open, as in a running program
        ASSERT_EQ(writer.flushNow(), 1);
        for (int i = 1; i <= c.rows; ++i) c.queue(registry, i);
        const quint64 before = writer.rowsWritten();
        writer.pump();
        ASSERT_TRUE(stallDuringAnInsert(c.table));
        ASSERT_TRUE(writer.waitIdle());
        writer.pump();
        const quint64 known = writer.rowsWritten() - before;
        goOn();
        ASSERT_NO_FATAL_FAILURE(waitUntilTheServerIsDone());
        ASSERT_GT(rowsIn(c) - 1, int(known)) << "the server wrote rows the writer gave up";

        clock.advanceMs(HistoryWriter::MaxPauseMs);
        writer.flushNow();
        EXPECT_TRUE(registry.LogQueue.empty() && registry.AlarmQueue.empty() && registry.EventQueue.empty());
        EXPECT_EQ(rowsIn(c), c.rows + 1);
        EXPECT_EQ(distinctIn(c), c.rows + 1);
        clock.advanceMs(HistoryWriter::MaxPauseMs);
    }
    EXPECT_FALSE(logText().contains("refused")) << qPrintable(logText());
}

// The program quits while the server is stalled: the rows of the lost
// statement go into the spool file marked, and the next start looks them up.
TEST_F(HistoryStallTest, AStatementRunAfterAQuitIsNotWrittenAgainByTheNextStart)
{
    const QString spool = HistorySpool::fileIn(logDir.path());
    for (const TableCase& c : Tables) {
        SCOPED_TRACE(c.table);
        quint64 known = 0;
        {
            VariableRegistry registry;
            HistoryLogger logger(registry, settings, spool);
            c.queue(registry, 0);
            ASSERT_EQ(logger.writer().flushNow(), 1);
            for (int i = 1; i <= c.rows; ++i) c.queue(registry, i);
            logger.flush();
            ASSERT_TRUE(stallDuringAnInsert(c.table));
            logger.writer().endRun(); // the quit
            known = logger.writer().rowsWritten() - 1;
        }
        goOn();
        ASSERT_NO_FATAL_FAILURE(waitUntilTheServerIsDone());
        ASSERT_TRUE(QFile::exists(spool));
        ASSERT_GT(rowsIn(c) - 1, int(known)) << "the server wrote rows after the program gave up";

        VariableRegistry registry;
        HistoryLogger logger(registry, settings, spool); // the next start
        logger.writer().flushNow();
        EXPECT_TRUE(registry.LogQueue.empty() && registry.AlarmQueue.empty() && registry.EventQueue.empty());
        EXPECT_FALSE(QFile::exists(spool));
        EXPECT_EQ(rowsIn(c), c.rows + 1);
        EXPECT_EQ(distinctIn(c), c.rows + 1);
    }
    EXPECT_FALSE(logText().contains("refused")) << qPrintable(logText());
}
