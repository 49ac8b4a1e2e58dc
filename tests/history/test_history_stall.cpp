// The history server stops answering (a stalled disk, a paused machine) while
// an INSERT of the writer is on its way, for longer than the read time-out,
// and runs the statement after all once it goes on. Those rows must not be
// written a second time: not by the writer's next attempt, nor by the next
// start from the spool file when the program quit meanwhile.
#include "HistoryFixture.h"
#include "peers/HoldingRelay.h"
#include "history/HistoryLogger.h"
#include "history/HistoryWriter.h"
#include "history/HistorySpool.h"

#include <QElapsedTimer>
#include <QThread>
#include <csignal>
#include <functional>
#include <memory>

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
    {"taglog", "DataDateTime", 1000, [](VariableRegistry& r, int i) { r.LogQueue.append({1, at(i), QString::number(i), 0}); }},
    {"alarmlog", "AlarmMessage", 1000,
     [](VariableRegistry& r, int i) {
         r.AlarmQueue.append({1, at(i), "91", "20", "80", QStringLiteral("Level high %1 ").arg(i).leftJustified(200, 'm'), 2, 4, 0});
     }},
    {"tagevent", "EventName", 1000,
     [](VariableRegistry& r, int i) {
         r.EventQueue.append({QStringLiteral("Fill %1 ").arg(i).leftJustified(200, 'f'), at(i * 1000, false), 1, QString(100, 'v'), 0});
     }},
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
    // the writer's INSERTs of the table that are writing their rows (not
    // those being prepared, nor those that are done)
    int inserts(const char* table)
    {
        return watched(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                                      "WHERE COMMAND = 'Execute' AND STATE = 'Update' AND INFO LIKE 'INSERT IGNORE INTO %1%'")
                           .arg(QLatin1String(table)));
    }
    // The server stops the moment an INSERT of the table is at work there;
    // false when the writer's batch was done before one was seen.
    bool stallDuringAnInsert(const char* table, HistoryWriter& writer)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000) {
            const bool busy = writer.busy();
            if (inserts(table) > 0) {
                ::kill(peer.pid(), SIGSTOP);
                stopped = true;
                return true;
            }
            if (!busy) return false;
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
        QSqlQuery q(watch);
        q.exec(QStringLiteral("SELECT CONCAT_WS(' ', ID, COMMAND, STATE, TIME, LEFT(INFO, 40)) FROM information_schema.PROCESSLIST "
                              "WHERE ID <> CONNECTION_ID() AND USER = SUBSTRING_INDEX(USER(), '@', 1)"));
        QStringList left;
        while (q.next()) left << q.value(0).toString();
        ASSERT_TRUE(left.isEmpty()) << qPrintable(left.join('\n'));
    }
    int rowsIn(const TableCase& c) { return watched(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(c.table))); }
    int distinctIn(const TableCase& c)
    {
        return watched(QStringLiteral("SELECT COUNT(DISTINCT %1) FROM %2").arg(QLatin1String(c.distinct), QLatin1String(c.table)));
    }

    // The stop may still come just after an INSERT was answered (the writer
    // reads the server's warnings), or not at all when the batch was done
    // before its INSERT was seen: then the round is made again. A loaded
    // machine misses the moment more often; a round caught ends the loop.
    static constexpr int Rounds = 15;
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
        bool caught = false;
        for (int round = 0; round < Rounds && !caught; ++round) {
            for (int i = 1; i <= c.rows; ++i) c.queue(registry, round * c.rows + i);
            const int before = rowsIn(c);
            const quint64 wrote = writer.rowsWritten();
            writer.pump();
            stallDuringAnInsert(c.table, writer);
            ASSERT_TRUE(writer.waitIdle());
            writer.pump();
            const int known = int(writer.rowsWritten() - wrote);
            goOn();
            // a batch answered whole before the stop keeps its connection
            // open: nothing of it is left for the server to do
            if (known < c.rows) ASSERT_NO_FATAL_FAILURE(waitUntilTheServerIsDone());
            caught = rowsIn(c) - before > known;

            clock.advanceMs(HistoryWriter::MaxPauseMs);
            writer.flushNow();
            EXPECT_TRUE(registry.LogQueue.empty() && registry.AlarmQueue.empty() && registry.EventQueue.empty());
            EXPECT_EQ(rowsIn(c), before + c.rows);
            EXPECT_EQ(distinctIn(c), before + c.rows);
            clock.advanceMs(HistoryWriter::MaxPauseMs);
        }
        EXPECT_TRUE(caught) << "the server wrote rows of an INSERT the writer gave up";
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
        bool caught = false;
        for (int round = 0; round < Rounds && !caught; ++round) {
            const int first = round * (c.rows + 1);
            const int before = rowsIn(c);
            int known = 0;
            {
                VariableRegistry registry;
                HistoryLogger logger(registry, settings, spool);
                c.queue(registry, first);
                ASSERT_EQ(logger.writer().flushNow(), 1);
                for (int i = 1; i <= c.rows; ++i) c.queue(registry, first + i);
                logger.flush();
                stallDuringAnInsert(c.table, logger.writer());
                logger.writer().endRun(); // the quit
                known = int(logger.writer().rowsWritten());
            }
            goOn();
            ASSERT_NO_FATAL_FAILURE(waitUntilTheServerIsDone());
            caught = rowsIn(c) - before > known;

            VariableRegistry registry;
            HistoryLogger logger(registry, settings, spool); // the next start
            logger.writer().flushNow();
            EXPECT_TRUE(registry.LogQueue.empty() && registry.AlarmQueue.empty() && registry.EventQueue.empty());
            EXPECT_FALSE(QFile::exists(spool));
            EXPECT_EQ(rowsIn(c), before + c.rows + 1);
            EXPECT_EQ(distinctIn(c), before + c.rows + 1);
        }
        EXPECT_TRUE(caught) << "the server wrote rows of an INSERT the program gave up";
    }
    EXPECT_FALSE(logText().contains("refused")) << qPrintable(logText());
}

// A network holds the packets of the writer's connection while the server
// goes on answering new ones: the INSERT reaches the server only after the
// writer gave it up and looked its rows up over a new connection. Those
// rows must not be written twice, whichever table they go to.
TEST_F(HistoryStallTest, AStatementThatArrivesAfterTheLookUpIsNotWrittenTwice)
{
    HoldingRelay relay(peer.port());
    settings.Port = relay.port();
    VariableRegistry registry;
    HistoryWriter writer(registry, settings);
    for (const TableCase& c : Tables) {
        SCOPED_TRACE(c.table);
        c.queue(registry, 0); // the connection is open, as in a running program
        ASSERT_EQ(writer.flushNow(), 1);
        const int before = rowsIn(c);
        for (int i = 1; i <= c.rows; ++i) c.queue(registry, i);
        relay.holdAtNextExecute();
        writer.flushNow(); // gives the held INSERT up and goes on over a new connection
        EXPECT_EQ(relay.held(), 1);
        relay.release();
        ASSERT_TRUE(relay.waitHeldClosed(20000));
        clock.advanceMs(HistoryWriter::MaxPauseMs);
        writer.flushNow(); // whatever was kept for a later try
        EXPECT_TRUE(registry.LogQueue.empty() && registry.AlarmQueue.empty() && registry.EventQueue.empty());
        EXPECT_EQ(rowsIn(c), before + c.rows);
        EXPECT_EQ(distinctIn(c), before + c.rows);
        clock.advanceMs(HistoryWriter::MaxPauseMs);
    }
}

// The same across a quit: the held connection outlives the program, whose
// last attempt cannot reach the server; the next start looks the rows of
// the spool file up while the INSERT is still on its way.
TEST_F(HistoryStallTest, AStatementThatArrivesAfterTheNextStartLookedIsNotWrittenTwice)
{
    HoldingRelay relay(peer.port());
    settings.Port = relay.port();
    const QString spool = HistorySpool::fileIn(logDir.path());
    int first = 0;
    for (const TableCase& c : Tables) {
        SCOPED_TRACE(c.table);
        int before = 0;
        {
            VariableRegistry registry;
            HistoryLogger logger(registry, settings, spool);
            c.queue(registry, first);
            ASSERT_EQ(logger.writer().flushNow(), 1);
            before = rowsIn(c);
            for (int i = 1; i <= c.rows; ++i) c.queue(registry, first + i);
            relay.holdAtNextExecute();
            relay.turnAwayNew(true);
            logger.flush();
            logger.writer().endRun(); // the quit
            EXPECT_EQ(relay.held(), 1);
            EXPECT_TRUE(QFile::exists(spool));
        }
        relay.turnAwayNew(false);
        {
            VariableRegistry registry;
            HistoryLogger logger(registry, settings, spool); // the next start
            logger.writer().flushNow();
            EXPECT_TRUE(registry.LogQueue.empty() && registry.AlarmQueue.empty() && registry.EventQueue.empty());
            EXPECT_FALSE(QFile::exists(spool));
        }
        relay.release();
        ASSERT_TRUE(relay.waitHeldClosed(20000));
        EXPECT_EQ(rowsIn(c), before + c.rows);
        EXPECT_EQ(distinctIn(c), before + c.rows);
        first += c.rows + 1;
    }
}

// The server changes texts on the way in (letters latin1 lacks are stored
// as "?", a text longer than its column is cut) and runs a statement whose
// answer never reaches the writer. The look-up finds its rows whatever was
// changed and wherever in the statement the changed rows stand, so none is
// sent a second time.
TEST_F(HistoryStallTest, RowsWhoseTextsTheServerChangedAreFoundAfterALostAnswer)
{
    HoldingRelay relay(peer.port());
    settings.Port = relay.port();
    const QString changed[] = {
        QStringLiteral("Ciśnienie zbyt wysokie"), QStringLiteral("Tlak ≥ 5 bar"), QStringLiteral("Давление высокое"),
        QStringLiteral("Πίεση \U0001F525"), QStringLiteral("{\"level\":%1}").arg(QString(120, '7')), // cut at 100, or 255
    };
    struct Case {
        const char* where;
        bool (*changes)(int row);
    };
    const Case cases[] = {
        {"every row", [](int) { return true; }},
        {"one row in 100", [](int i) { return i % 100 == 37; }},
        {"the first and the last row of each statement", [](int i) { return i % 500 == 0 || i % 500 == 499; }},
    };
    const int rows = 2 * HistoryWriter::RowsPerStatement;
    const auto text = [&](const Case& k, int i, const QString& plain) {
        return k.changes(i) ? changed[i % 5] + (i % 5 == 4 ? QString(200, 'x') : QString()) : plain;
    };
    VariableRegistry registry;
    HistoryWriter writer(registry, settings);
    int first = 0;
    for (const Case& k : cases) {
        for (const char* table : {"alarmlog", "tagevent"}) {
            SCOPED_TRACE(std::string(k.where) + " of " + table);
            const bool alarms = QLatin1String(table) == QLatin1String("alarmlog");
            const auto queue = [&](int i) {
                if (alarms)
                    registry.AlarmQueue.append({1, at(first + i), "91", "20", "80", text(k, i, QStringLiteral("Level high")), 2, 4, 0});
                else
                    registry.EventQueue.append({text(k, i, QStringLiteral("Fill")), at(first + i), 1, text(k, i + 1, "91"), 0});
            };
            const QString count = QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table));
            const QString distinct = QStringLiteral("SELECT COUNT(DISTINCT %1) FROM %2")
                                         .arg(QLatin1String(alarms ? "AlarmDateTime" : "DataDateTime"), QLatin1String(table));
            queue(0); // the connection is open, as in a running program
            ASSERT_EQ(writer.flushNow(), 1);
            const int before = watched(count);
            for (int i = 1; i <= rows; ++i) queue(i);
            relay.dropAnswersFromNextExecute();
            writer.flushNow(); // the first statement runs, its answer is lost; the rows are looked up, the rest go
            clock.advanceMs(HistoryWriter::MaxPauseMs);
            writer.flushNow(); // whatever was kept for a later try
            EXPECT_TRUE(registry.AlarmQueue.empty() && registry.EventQueue.empty());
            EXPECT_EQ(watched(count), before + rows);
            EXPECT_EQ(watched(distinct), before + rows);
            first += rows + 1;
            clock.advanceMs(HistoryWriter::MaxPauseMs);
        }
    }
}

// The server answers slowly (a loaded machine, a long link) when the
// program quits while rows wait to be looked up after a lost answer: the
// end's last attempt is connecting and looking up when the end's time is
// over. It waits for the round trip that attempt is in (the connection's
// handshake at most), and the next start writes every row once.
TEST_F(HistoryStallTest, AQuitWhileTheServerIsSlowEndsWithinItsTimeAndARoundTrip)
{
    HoldingRelay relay(peer.port());
    settings.Port = relay.port();
    const QString spool = HistorySpool::fileIn(logDir.path());
    const TableCase& c = Tables[1];
    int first = 0;
    // how late each answer comes, under the read time-out: the end's time
    // runs out during the connection's set-up or the look-up
    for (int lateMs : {400, 500}) {
        SCOPED_TRACE(lateMs);
        const int roundTripMs = lateMs + 100;
        int before = 0;
        qint64 endMs = 0;
        {
            VariableRegistry registry;
            auto logger = std::make_unique<HistoryLogger>(registry, settings, spool);
            c.queue(registry, first);
            ASSERT_EQ(logger->writer().flushNow(), 1);
            before = rowsIn(c);
            for (int i = 1; i <= c.rows; ++i) c.queue(registry, first + i);
            relay.dropAnswersFromNextExecute();
            relay.turnAwayNew(true);
            logger->writer().flushNow(); // the first statement runs, its answer is lost; the server is not reached again
            relay.turnAwayNew(false);
            relay.delayAnswers(lateMs, roundTripMs);
            QElapsedTimer t;
            t.start();
            logger->writer().endRun(); // the quit
            logger.reset();            // its worker ends, which the program's end waits for
            endMs = t.elapsed();
        }
        EXPECT_LE(endMs, HistoryWriter::EndMs + 3 * roundTripMs);
        relay.delayAnswers(0, 0);
        ASSERT_NO_FATAL_FAILURE(waitUntilTheServerIsDone());
        {
            VariableRegistry registry;
            HistoryLogger logger(registry, settings, spool); // the next start
            logger.writer().flushNow();
            EXPECT_TRUE(registry.AlarmQueue.empty());
            EXPECT_FALSE(QFile::exists(spool));
        }
        EXPECT_EQ(rowsIn(c), before + c.rows);
        EXPECT_EQ(distinctIn(c), before + c.rows);
        first += c.rows + 1;
    }
}
