// The time a history read on a worker is given: its connection's opening
// and the wait for its first row have one total time; after that a read
// goes on while its rows keep arriving (a large read on a busy machine) and
// is cut once they pause too long (a server that stops answering), or
// never end.
#include "HistoryFixture.h"
#include "history/CompactRows.h"
#include "history/HistoryConnection.h"
#include "history/HistoryTasks.h"
#include "peers/HoldingRelay.h"

#include <QThread>
#include <atomic>

namespace qr::test {
namespace {

class HistoryReadBounds : public HistoryFixture {};

TEST_F(HistoryReadBounds, RowsThatKeepArrivingGoOnPastTheTotalTimeAndAPauseIsCut)
{
    ASSERT_NO_FATAL_FAILURE(createHistory(QStringLiteral("ReadBounds")));
    constexpr int BoundMs = 1500, StallMs = 3000, Rows = 40;
    struct Case {
        const char* name;
        int pauseMs; // after the 20th row
        bool cut;
    };
    // every row 100 ms after the last: 4 s in all, well past the total time
    const Case cases[] = {{"rows keep arriving", 100, false}, {"the rows pause past the bound between them", 8000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> taken{0};
        std::atomic<bool> followed{false}, opened{false};
        {
            HistoryTasks tasks;
            tasks.post(
                nullptr,
                [&, s = settings]() -> HistoryTasks::Result {
                    const QString name = QStringLiteral("ReadBounds");
                    opened = HistoryConnection::openFrom(name, HistoryTasks::bounded(s)) == HistoryConnection::Result::Open;
                    if (opened) {
                        QSqlDatabase db = QSqlDatabase::database(name, false);
                        QSqlQuery q(db);
                        q.setForwardOnly(true);
                        if (q.exec(QStringLiteral("SELECT seq FROM seq_1_to_%1").arg(Rows))) {
                            CompactRows rows({CompactRows::Kind::Int});
                            while (q.next()) {
                                rows.append({q.value(0)});
                                ++taken;
                                QThread::msleep(taken == Rows / 2 ? c.pauseMs : 100);
                            }
                        }
                        // what follows the rows, as the summary after the raw rows
                        // (a statement that takes the server a moment)
                        QSqlQuery after(db);
                        followed = after.exec(QStringLiteral("SELECT SLEEP(0.5)")) && after.next();
                    }
                    HistoryConnection::remove(name);
                    return {};
                },
                BoundMs, StallMs);
            ASSERT_TRUE(tasks.waitIdle(60000));
        }
        ASSERT_TRUE(opened);
        EXPECT_EQ(taken, Rows);
        EXPECT_EQ(followed, !c.cut);
    }
}

// A server (or something in front of it) that answers a statement with
// rows without end, faster than the reader takes them in, never lets the
// reader wait on its connection: the read's time is over all the same, its
// connection is cut, and what it had taken in (the client library keeps the
// whole answer before the first row) goes with it. Before, the read went on
// for as long as the rows came, growing by the link's speed (2.6 GB in the
// 30 s of a viewer's "Request" in the running program, and on past it).
TEST_F(HistoryReadBounds, AnAnswerWithoutEndIsCutWhenItsTimeIsOver)
{
    ASSERT_NO_FATAL_FAILURE(createHistory(QStringLiteral("ReadBounds")));
    constexpr int BoundMs = 1000, StallMs = 3000;
    std::atomic<bool> opened{false}, executed{true};
    // the worker's end waits for its job: the relay ends first, so that a
    // read never cut still ends when the test does
    HistoryTasks tasks;
    HoldingRelay relay(peer.port());
    HistoryServerSettings s = settings;
    s.Port = relay.port();
    tasks.post(
        nullptr,
        [&, s]() -> HistoryTasks::Result {
            const QString name = QStringLiteral("WithoutEnd");
            opened = HistoryConnection::openFrom(name, HistoryTasks::boundedRead(s)) == HistoryConnection::Result::Open;
            if (opened) {
                relay.answerWithoutEndFromNextExecute();
                QSqlQuery q(QSqlDatabase::database(name, false));
                q.setForwardOnly(true);
                executed = q.prepare(QStringLiteral("SELECT seq, seq * 2 FROM seq_1_to_100")) && q.exec();
            }
            HistoryConnection::remove(name);
            return {};
        },
        BoundMs, StallMs);
    EXPECT_TRUE(tasks.waitIdle(10000)) << "the read of an answer without end went on";
    EXPECT_TRUE(opened);
    EXPECT_FALSE(executed);
}

} // namespace
} // namespace qr::test
