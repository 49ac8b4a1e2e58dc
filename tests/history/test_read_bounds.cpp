// The time a history read on a worker is given: its connection's opening
// and the wait for its first row have one total time; after that a read
// goes on while its rows keep arriving (a large read on a busy machine) and
// is cut once they pause too long (a server that stops answering).
#include "HistoryFixture.h"
#include "history/CompactRows.h"
#include "history/HistoryConnection.h"
#include "history/HistoryTasks.h"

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

} // namespace
} // namespace qr::test
