// How a REST grid takes answers that do not end as they should, from a real
// HTTP server on 127.0.0.1: an answer cut short is a failed poll that leaves
// the grid as it was, and an endless answer ends at the download cap at
// every poll, with memory held to about the cap.
#include "ForeignFrees.h"
#include "PeakResident.h"
#include "RestFixture.h"
#include "history/LogSchedulePass.h"

#include <QFile>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <set>

using namespace qr;
using namespace qr::test;

namespace {

class RestTransferTest : public RestFixture {
protected:
    // Grid 1, with the given settings, on a service that answers poll k
    // (from 0) with body(k), one poll after the other.
    void gridOfAnswers(int polls, const std::function<QString(int)>& body, const QString& settings)
    {
        QJsonArray answers;
        for (int k = 0; k < polls; ++k) answers.append(answer(body(k)));
        routes({{QStringLiteral("*"), answers}});
        grid(1, QStringLiteral("a"), settings);
    }
};

// `rows` objects of an id and a value.
QString rowsOf(int rows, int salt)
{
    QString b = QStringLiteral("[");
    for (int r = 0; r < rows; ++r) b += QStringLiteral(R"(%1{"id":%2,"v":%3})").arg(r ? "," : "").arg(r + 1).arg(r + salt);
    return b + QLatin1Char(']');
}

// A reading's flow, row r of answer k.
double flowOf(int r, int k) { return 12 + (r * 13 + k) % 400 / 100.0; }

// A reading's time, row r of answer k: rows five seconds apart, moved by the
// answer's number.
QDateTime readingTime(int r, int k)
{
    static const QDateTime first(QDate(2026, 3, 2), QTime(6, 0));
    return first.addSecs(qint64(r) * 5 + k);
}

// `rows` readings {time, level, flow}, each value moved by the answer's
// number k; rows parted by `separator`.
QString readingsOf(int rows, int k, const char* separator)
{
    QString b = QStringLiteral("[");
    for (int r = 0; r < rows; ++r)
        b += QStringLiteral(R"(%1{"time":"%2","level":%3,"flow":%4})")
                 .arg(r ? separator : "")
                 .arg(readingTime(r, k).toString(Qt::ISODate))
                 .arg(50 + (r * 7 + k) % 350 / 10.0)
                 .arg(flowOf(r, k));
    return b + QLatin1Char(']');
}

QJsonObject misbehaving(const QString& body, const char* mode, double drip = 0)
{
    QJsonObject a{{QStringLiteral("status"), 200}, {QStringLiteral("body"), body}, {QStringLiteral("mode"), QLatin1String(mode)}};
    if (drip > 0) a.insert(QStringLiteral("drip"), drip);
    return a;
}

} // namespace

// A body that ends early, however it ends, is no answer: the grid keeps the
// rows it shows, the file log says so once, and the next whole answer is
// shown.
TEST_F(RestTransferTest, AnswerCutShortIsAFailedPollThatKeepsTheRows)
{
    const QString Dropped = QStringLiteral("REST answer from 127.0.0.1 ended before its end and was dropped");
    routes({{QStringLiteral("*"), QJsonArray{answer(rowsOf(50, 0)), misbehaving(rowsOf(50, 100), "cut-length"),
                                             misbehaving(rowsOf(50, 200), "cut-chunked"), answer(rowsOf(50, 300))}}});
    grid(1, QStringLiteral("a"), QStringLiteral("Interval = 100"));
    start();
    ASSERT_TRUE(step(1));
    ASSERT_EQ(table(1)->recordCount(), 50);
    for (const char* kind : {"closed short of its Content-Length", "chunks without their end"}) {
        SCOPED_TRACE(kind);
        ASSERT_TRUE(step(1));
        EXPECT_EQ(table(1)->recordCount(), 50);
        EXPECT_EQ(table(1)->text(49, 1), QStringLiteral("49"));
        EXPECT_EQ(client(1)->Retries, 0) << "the poll goes on";
    }
    EXPECT_EQ(logCount(Dropped), 1);
    ASSERT_TRUE(step(1));
    EXPECT_EQ(table(1)->text(49, 1), QStringLiteral("349"));
}

// A server killed while its answer drips in cuts the answer short: the grid
// keeps its rows and polls on.
TEST_F(RestTransferTest, ServerKilledMidAnswerIsAFailedPoll)
{
    routes({{QStringLiteral("*"), QJsonArray{answer(rowsOf(50, 0)), misbehaving(rowsOf(50, 100), "drip", 0.002)}}});
    grid(1, QStringLiteral("a"), QStringLiteral("Interval = 100, RestTimeOut = 60000"));
    start();
    ASSERT_TRUE(step(1));
    ASSERT_EQ(table(1)->recordCount(), 50);
    clock.advanceMs(100);
    timer(1)->fire();
    ASSERT_TRUE(waitFor([this] { return server().requests().size() == 2; }));
    QThread::msleep(300); // a few bytes of the body have gone out
    server().stop();
    // The poll ends with its log line; had the cut body been taken for an
    // answer, the grid would show what of it arrived instead.
    const QString Dropped = QStringLiteral("REST answer from 127.0.0.1 ended before its end and was dropped");
    const auto rowsKept = [this] { return table(1)->recordCount() == 50 && table(1)->text(49, 1) == QStringLiteral("49"); };
    ASSERT_TRUE(waitFor([&] { return logCount(Dropped) == 1 || !rowsKept(); }, 30000));
    ASSERT_TRUE(waitFor([this] { return !grids->busy(); }, 30000));
    EXPECT_EQ(logCount(Dropped), 1);
    EXPECT_TRUE(rowsKept()) << table(1)->recordCount() << " rows";
    EXPECT_EQ(client(1)->Retries, 0) << "the poll goes on";
}

// A compressed answer is read as it inflates: a whole one is shown, and a
// small one that inflates past the cap (a "gzip bomb") is an answer too large,
// said so once, never an answer cut short; one whose compressed data stops
// before its end (the connection closed, no length announced) is cut short;
// the grid keeps its rows.
TEST_F(RestTransferTest, CompressedAnswerInflatingPastTheCapIsTooLarge)
{
    QJsonObject compressed = answer(rowsOf(50, 0));
    compressed.insert(QStringLiteral("gzip"), true);
    QJsonObject bomb = answer(QString(64 * 1024, QLatin1Char(' ')));
    bomb.insert(QStringLiteral("gzip"), true);
    bomb.insert(QStringLiteral("repeat"), int(rest::MaxAnswerBytes / (64 * 1024)) + 16);
    QJsonObject cut = answer(rowsOf(50, 1));
    cut.insert(QStringLiteral("gzip"), true);
    cut.insert(QStringLiteral("mode"), QStringLiteral("half-closed"));
    routes({{QStringLiteral("*"), QJsonArray{compressed, bomb, cut}}});
    grid(1, QStringLiteral("a"), QStringLiteral("Interval = 100, RestTimeOut = 60000"));
    start();
    ASSERT_TRUE(step(1));
    ASSERT_EQ(table(1)->recordCount(), 50);
    const QString TooLarge = QStringLiteral("REST answer from 127.0.0.1 is larger than 32 MiB and was dropped");
    const QString CutShort = QStringLiteral("REST answer from 127.0.0.1 ended before its end and was dropped");
    ASSERT_TRUE(step(1));
    EXPECT_EQ(logCount(TooLarge), 1);
    EXPECT_EQ(logCount(CutShort), 0);
    EXPECT_EQ(table(1)->recordCount(), 50);
    EXPECT_EQ(table(1)->text(49, 1), QStringLiteral("49"));
    ASSERT_TRUE(step(1));
    EXPECT_EQ(logCount(CutShort), 1) << "a compressed answer cut short";
    EXPECT_EQ(table(1)->recordCount(), 50);
    EXPECT_EQ(table(1)->text(49, 1), QStringLiteral("49"));
}

// An answer that never ends is ended at the cap, at every poll, with no
// more than about the cap held at any time; the poll goes on and shows the
// next whole answer.
TEST_F(RestTransferTest, EndlessAnswerEndsAtTheCapAtEveryPoll)
{
    const QString Dropped = QStringLiteral("REST answer from 127.0.0.1 is larger than 32 MiB and was dropped");
    const QString chunk = QStringLiteral("[") + QString(1024 * 1024, QLatin1Char(' '));
    const QJsonObject endless = misbehaving(chunk, "endless");
    routes({{QStringLiteral("*"), QJsonArray{answer(rowsOf(50, 0)), endless, endless, endless, answer(rowsOf(50, 300))}}});
    grid(1, QStringLiteral("a"), QStringLiteral("Interval = 100, RestTimeOut = 60000"));
    start();
    ASSERT_TRUE(step(1));
    resetPeakResident();
    const qint64 before = peakResident();
    for (int poll = 0; poll < 3; ++poll) {
        SCOPED_TRACE(poll);
        ASSERT_TRUE(step(1, 100));
        EXPECT_EQ(client(1)->Retries, 0);
        EXPECT_EQ(table(1)->recordCount(), 50);
    }
    const qint64 grown = peakResident() - before;
    EXPECT_LT(grown, 4 * rest::MaxAnswerBytes) << grown / (1024 * 1024) << " MB held at the peak";
    EXPECT_EQ(logCount(Dropped), 1);
    ASSERT_TRUE(step(1));
    EXPECT_EQ(table(1)->text(49, 1), QStringLiteral("349"));
}

// A large answer is read while the window goes on with its events: between
// the answer's arrival and its rows on screen the event loop turns, and
// then the table, the chart and the cell variables each hold the whole
// answer.
TEST_F(RestTransferTest, LargeAnswerIsReadWhileTheWindowGoesOn)
{
    constexpr int Rows = 100000;
    QString body = QStringLiteral("[");
    for (int r = 0; r < Rows; ++r) body += QStringLiteral(R"(%1{"n":"r%2","v":%3})").arg(r ? "," : "").arg(r + 1).arg(r % 97);
    routes({{QStringLiteral("*"), answer(body + QLatin1Char(']'))}});
    grid(1, QStringLiteral("big"),
         QStringLiteral("EnableChart = 1, ChartType = 'Line', ChartColumn = 0, ChartWidth = 400, ChartHeight = 200, "
                        "SetAsItemTag = 1, VariablePrefix = 'B'"));
    sql(QStringLiteral("INSERT INTO TagColumns (ID, Columns, Caption, ShowChart) VALUES (1, 0, 'Name', 0), (1, 1, 'Value', 1)"));
    start();
    rest::RestHttpClient* c = client(1);
    int turnsWhileRead = 0;
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        if (c->Retries == 999 && table(1)->recordCount() != Rows) ++turnsWhileRead; // arrived, not shown
    });
    clock.advanceMs(100);
    timer(1)->fire();
    turns.start();
    ASSERT_TRUE(waitFor([this, c] { return c->Retries == 999 && !grids->busy(); }, 60000));
    turns.stop();
    EXPECT_GT(turnsWhileRead, 0) << "the rows were read and shown in the answer's own event";
    ASSERT_EQ(table(1)->recordCount(), Rows);
    EXPECT_EQ(gridView(1)->cellText(Rows - 1, 0), QStringLiteral("r%1").arg(Rows));
    ASSERT_EQ(chart(1)->series.size(), 2u);
    EXPECT_EQ(chart(1)->series[1].points.size(), size_t(Rows));
    EXPECT_EQ(value(QStringLiteral("B100000001")), QStringLiteral("r%1").arg(Rows));
    EXPECT_EQ(value(QStringLiteral("B100000002")), QStringLiteral("%1.00").arg((Rows - 1) % 97)) << "as the chart reads it";
}

// Cell variables of a large answer are written a slice at a time; a small
// answer that comes while they are being written takes the cells it holds,
// and every other cell keeps the value of one answer: the large one's,
// never some of the large answer's and some of the answer before it.
TEST_F(RestTransferTest, SmallAnswerDuringTheCellsOfALargeOneLeavesNoMixOfAnswers)
{
    constexpr int Rows = 100000;
    routes({{QStringLiteral("*"), QJsonArray{answer(rowsOf(Rows, 0)), answer(rowsOf(Rows, 1)), answer(rowsOf(10, 2))}}});
    grid(1, QStringLiteral("a"), QStringLiteral("Interval = 100, EnableOutput = 0, SetAsItemTag = 1, VariablePrefix = 'C'"));
    start();
    ASSERT_TRUE(step(1));
    ASSERT_EQ(value(QStringLiteral("C100000002")), QString::number(Rows - 1));

    // the second large answer: shown, its cells begun but not all written
    rest::RestHttpClient* c = client(1);
    clock.advanceMs(100);
    timer(1)->fire();
    const QString last = QStringLiteral("C100000002");
    ASSERT_TRUE(waitFor([&] { return value(QStringLiteral("C001002")) == QStringLiteral("1"); }, 60000));
    ASSERT_NE(value(last), QString::number(Rows)) << "the cells were written in one stretch; nothing to overtake";
    ASSERT_TRUE(waitFor([&] { return c->Retries < 1; }));
    // the small answer, while those cells are being written
    ASSERT_TRUE(step(1));

    const auto cell = [this](int row) {
        return value(QLatin1Char('C') + QStringLiteral("%1").arg(row, 3, 10, QLatin1Char('0')) + QStringLiteral("002")).toStdString();
    };
    for (int r = 1; r <= 10; ++r) EXPECT_EQ(cell(r), std::to_string(r + 1));
    int stale = 0;
    for (int r = 11; r <= Rows; ++r) stale += cell(r) != std::to_string(r) ? 1 : 0;
    EXPECT_EQ(stale, 0) << "rows beyond the small answer still hold the answer before the large one";
}

// Answers of many grids that are read while the main thread is held
// elsewhere reach it together; they are shown one after the other, and
// their cell variables are written a slice at a time across all of them,
// not a slice per answer in one stretch. The longest turn of a round is
// taken at its least over a few rounds: time the host takes from the
// machine counts as the thread's own and can stretch any one turn, while
// a slice per answer in one turn stretches the longest turn of every round.
TEST_F(RestTransferTest, AnswersOfManyGridsArrivingTogetherShareTheSlicesOfCellVariables)
{
    constexpr int Grids = 12, Rounds = 3;
    for (int id = 1; id <= Grids; ++id)
        grid(id, QStringLiteral("g%1").arg(id),
             QStringLiteral("EnableOutput = 0, SetAsItemTag = 1, VariablePrefix = 'M%1'").arg(id));
    double leastLongest = 1e9;
    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE(round);
        // each round's answers differ, so every cell is written again; a
        // build of the panel fetches each grid once more
        routes({{QStringLiteral("*"), answer(rowsOf(20000, round))}});
        start();
        for (int id = 1; id <= Grids; ++id) {
            clock.advanceMs(100);
            timer(id)->fire();
        }
        // every answer has arrived and is being read
        ASSERT_TRUE(waitFor([this] {
            for (int id = 1; id <= Grids; ++id)
                if (client(id)->Retries != 999) return false;
            return true;
        }, 60000));
        QThread::msleep(2000); // the main thread is held: the read answers wait for it

        double longest = 0;
        QElapsedTimer total;
        total.start();
        // a loaded machine stretches the writing's wall time many times over
        while (grids->busy() && total.elapsed() < 600000) {
            const double before = threadCpuMs();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            longest = std::max(longest, threadCpuMs() - before);
            QThread::msleep(1);
        }
        ASSERT_FALSE(grids->busy());
        for (int id = 1; id <= Grids; ++id)
            EXPECT_EQ(value(QStringLiteral("M%1020000002").arg(id)), QString::number(19999 + round));
        leastLongest = std::min(leastLongest, longest);
    }
    EXPECT_LT(leastLongest, 70.0) << "ms of the main thread's CPU in the longest turn of its event loop, least of "
                                  << Rounds << " rounds";
}

// Cell variables are the program's, not the panel's: a build of the panel
// while the cells of an answer are being written lets them be finished, so
// no cell is left with the answer before; a rebuild of the registry, which
// drops cell variables, ends them.
TEST_F(RestTransferTest, CellsBeingWrittenAreFinishedAcrossABuildAndEndWithTheRegistry)
{
    constexpr int Rows = 100000;
    routes({{QStringLiteral("*"), QJsonArray{answer(rowsOf(Rows, 0)), answer(rowsOf(Rows, 1))}}});
    grid(1, QStringLiteral("a"), QStringLiteral("Interval = 100, EnableOutput = 0, SetAsItemTag = 1, VariablePrefix = 'C'"));
    start();
    ASSERT_TRUE(step(1));
    const auto cell = [this](int row) {
        return value(QLatin1Char('C') + QStringLiteral("%1").arg(row, 3, 10, QLatin1Char('0')) + QStringLiteral("002")).toStdString();
    };
    const auto secondAnswerBegun = [&] {
        clock.advanceMs(100);
        timer(1)->fire();
        return waitFor([&] { return cell(1) == "1"; }, 60000) && cell(Rows) != std::to_string(Rows);
    };

    ASSERT_TRUE(secondAnswerBegun()) << "the cells were written in one stretch";
    start(); // the panel is built again
    ASSERT_TRUE(waitFor([this] { return !grids->busy(); }, 60000));
    int stale = 0;
    for (int r = 1; r <= Rows; ++r) stale += cell(r) != std::to_string(r) ? 1 : 0;
    EXPECT_EQ(stale, 0) << "cells left with the answer before";

    routes({{QStringLiteral("*"), QJsonArray{answer(rowsOf(Rows, 1))}}});
    registry.reset(QString());
    ASSERT_TRUE(secondAnswerBegun());
    registry.reset(QString());
    ASSERT_TRUE(waitFor([this] { return !grids->busy(); }, 60000));
    EXPECT_EQ(cell(Rows), "<none>") << "a cell of an answer read before the registry's rebuild";
}

// A service that answers every row so far, one more at each poll, brings a
// few new cell variables at a time into a registry that already holds many:
// the registry grows a piece at a time, never moved or indexed again whole,
// so no poll holds the main thread long (one poll of the four may meet a
// loaded machine's hold; a registry moved at every poll holds them all).
TEST_F(RestTransferTest, AnswerGrowingByARowAtEachPollMovesTheRegistryOnlyOnceInAWhile)
{
    constexpr int Rows = 600000;
    constexpr int Polls = 4;
    gridOfAnswers(Polls + 1, [](int extra) { return rowsOf(Rows + extra, 0); },
                  QStringLiteral("Interval = 100, EnableOutput = 0, SetAsItemTag = 1, VariablePrefix = 'C'"));
    start();
    ASSERT_TRUE(step(1));

    rest::RestHttpClient* c = client(1);
    std::vector<double> longest; // per poll, ms of the main thread's CPU in one turn of its event loop
    for (int extra = 1; extra <= Polls; ++extra) {
        clock.advanceMs(100);
        timer(1)->fire();
        double l = 0;
        QElapsedTimer total;
        total.start();
        // bounded as step() is: a poll of this size takes a minute of wall time on a loaded machine
        while ((c->Retries >= 1 || grids->busy()) && total.elapsed() < 600000) {
            const double before = threadCpuMs();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            l = std::max(l, threadCpuMs() - before);
            QThread::msleep(1);
        }
        longest.push_back(l);
        ASSERT_EQ(value(QLatin1Char('C') + QString::number(Rows + extra) + QStringLiteral("002")).toStdString(),
                  std::to_string(Rows + extra - 1));
    }
    const auto longTurns = std::count_if(longest.begin(), longest.end(), [](double ms) { return ms > 80; });
    EXPECT_LE(longTurns, 1) << "polls with a turn of the event loop over 80 ms, of " << Polls << "; the longest: "
                            << *std::max_element(longest.begin(), longest.end()) << " ms";
}

// Answers of 200,000 rows polled one after another: the blocks each answer
// makes (the body, its text, the records, the cell values) go back to the
// system as the next one replaces them, so the peak resident size grows by
// what one answer and its cell variables hold, not by what the allocator
// keeps of every answer before (with the C library's own threshold for
// mapped blocks it kept them in its arenas: 185-203 MB more over four
// answers, against 123-135 MB).
TEST_F(RestTransferTest, PeakMemoryOfLargeAnswersPolledInTurnStaysThatOfOneAnswer)
{
    constexpr int Rows = 200000;
    constexpr int Polls = 5;
    gridOfAnswers(Polls, [](int k) { return rowsOf(Rows, k * 1000); },
                  QStringLiteral("Interval = 100, RestTimeOut = 60000, SetAsItemTag = 1, VariablePrefix = 'M'"));
    start();
    ASSERT_TRUE(step(1)); // the first answer: its cell variables made
    ASSERT_EQ(table(1)->recordCount(), Rows);
    resetPeakResident(); // the peak from here on, starting at the size now
    const qint64 before = peakResident();
    for (int k = 1; k < Polls; ++k) {
        ASSERT_TRUE(step(1));
        ASSERT_EQ(table(1)->text(Rows - 1, 1).toStdString(), std::to_string(Rows - 1 + k * 1000));
    }
    const double grownMb = double(peakResident() - before) / (1024.0 * 1024.0);
    std::printf("peak resident growth over %d answers of %d rows: %.1f MB\n", Polls - 1, Rows, grownMb);
    EXPECT_LT(grownMb, 160) << "MB more at the peak than after the first answer";
}

// A grid keeps of an answer what it shows, not the body it read it from:
// what tells the next answer apart from it takes no room to speak of. Here
// the body (long keys around short values) is many times its records.
TEST_F(RestTransferTest, AShownAnswerKeepsItsRecordsNotItsBody)
{
    constexpr int Rows = 100000;
    const QString key = QStringLiteral("reading_of_the_flow_meter_at_the_far_end_of_the_hall_in_litres").repeated(2);
    QString body = QStringLiteral("[");
    for (int r = 0; r < Rows; ++r) body += QStringLiteral(R"(%1{"%2":%3})").arg(r ? "," : "").arg(key).arg(r + 100000);
    body += QLatin1Char(']');
    const double bodyTextMb = double(body.size()) * 2 / (1024.0 * 1024.0); // as the program reads it
    routes({{QStringLiteral("*"), QJsonArray{answer(body)}}});
    grid(1, QStringLiteral("a"), QStringLiteral("Interval = 100, RestTimeOut = 60000"));
    start();
    const qint64 before = residentNow();
    ASSERT_TRUE(step(1));
    ASSERT_EQ(table(1)->recordCount(), Rows);
    ASSERT_EQ(table(1)->text(Rows - 1, 0).toStdString(), std::to_string(Rows - 1 + 100000));
    // What the reading left behind goes off the main thread: wait for it.
    double heldMb = 0;
    const bool small = waitFor(
        [&] {
            heldMb = double(residentNow() - before) / (1024.0 * 1024.0);
            return heldMb < bodyTextMb / 2;
        },
        10000);
    std::printf("held after an answer of %.1f MB of text: %.1f MB\n", bodyTextMb, heldMb);
    EXPECT_TRUE(small) << heldMb << " MB held after the answer, for a body of " << bodyTextMb << " MB of text";
}

// The cell variables of large answers are written by the main thread while
// the reading threads read the next answers: the main thread gives back no
// blocks those threads' allocators made (each such free waits for the lock
// of the reading thread's arena while it allocates). Counted over the
// answers after the first, which replace the value of every cell, and the
// registry's rebuild, which lets go of every cell (when the reading threads
// made the names and values: 500,000 such frees here).
TEST_F(RestTransferTest, WritingCellVariablesFreesNoBlocksOfTheReadingThreads)
{
    constexpr int Rows = 100000;
    constexpr int Polls = 4;
    gridOfAnswers(Polls, [](int k) { return rowsOf(Rows, k * 1000); },
                  QStringLiteral("Interval = 100, RestTimeOut = 60000, EnableOutput = 0, SetAsItemTag = 1, VariablePrefix = 'F'"));
    start();
    ASSERT_TRUE(step(1)); // the first answer: its cell variables made
    countForeignFreesOfThisThread();
    for (int k = 1; k < Polls; ++k) {
        ASSERT_TRUE(step(1));
        ASSERT_EQ(value(QStringLiteral("F100000002")).toStdString(), std::to_string(Rows - 1 + k * 1000));
    }
    registry.reset(QStringLiteral("anonymous"));
    stopCountingForeignFrees();
    const std::size_t cells = std::size_t(Rows) * 2 * (Polls - 1);
    std::printf("main-thread frees of other threads' blocks over %zu cells written: %zu\n", cells, foreignFrees());
    EXPECT_LT(foreignFrees(), cells / 100);
}

// A grid with a chart of two series over a time column, answers of 200,000
// rows a few seconds apart, a line each, polled in turn: the peak grows by
// what one more answer makes while the one before is still shown. The body
// is cleaned of its line breaks in its own room rather than beside a copy,
// the points of a series take their room at once instead of growing into
// twice it, and the rows of one minute share the text of their label.
TEST_F(RestTransferTest, PeakMemoryOfALargeChartedAnswerIsThatOfItsPoints)
{
    constexpr int Rows = 200000;
    constexpr int Polls = 4;
    gridOfAnswers(Polls, [](int k) { return readingsOf(Rows, k, ",\n"); },
                  QStringLiteral("Interval = 100, RestTimeOut = 60000, EnableChart = 1, ChartType = 'Line', ChartColumn = 0, ChartWidth = 560"));
    sql(QStringLiteral("INSERT INTO TagColumns (ID, Columns, Caption, Format, ShowChart, ChartColor) VALUES "
                       "(1, 0, 'Time', 'hh:nn:ss', 0, 0), (1, 1, 'Level', '0.0', 1, 255), (1, 2, 'Flow', '0.00', 1, 32768)"));
    start();
    ASSERT_TRUE(step(1));
    ASSERT_EQ(table(1)->recordCount(), Rows);
    resetPeakResident();
    const qint64 before = peakResident();
    for (int k = 1; k < Polls; ++k) {
        ASSERT_TRUE(step(1));
        ASSERT_EQ(table(1)->text(Rows - 1, 0).toStdString(), readingTime(Rows - 1, k).toString(QStringLiteral("HH:mm:ss")).toStdString());
        ASSERT_EQ(chart(1)->series.at(1).points.size(), size_t(Rows));
    }
    const double grownMb = double(peakResident() - before) / (1024.0 * 1024.0);
    std::printf("peak resident growth over %d charted answers of %d rows: %.1f MB\n", Polls - 1, Rows, grownMb);
    EXPECT_LT(grownMb, 75) << "MB more at the peak than after the first answer";
}

// A grid whose 200,000 rows of three columns are also 600,000 cell
// variables, polled with answers that change at every poll: the peak grows
// by what the cells' names, values, entries and name index hold, with the
// answer being read beside them. Every name and value of a cell was a text
// of its own on the heap, and the index kept a key with its own text too.
TEST_F(RestTransferTest, PeakMemoryOfCellVariablesIsThatOfTheirTexts)
{
    constexpr int Rows = 200000;
    constexpr int Polls = 3;
    gridOfAnswers(Polls, [](int k) { return readingsOf(Rows, k, ","); },
                  QStringLiteral("Interval = 100, RestTimeOut = 60000, EnableOutput = 0, SetAsItemTag = 1, VariablePrefix = 'Cell'"));
    start();
    resetPeakResident();
    const qint64 before = peakResident();
    for (int k = 0; k < Polls; ++k) {
        ASSERT_TRUE(step(1));
        // names are found ignoring case, through the name index
        ASSERT_NEAR(value(QStringLiteral("cELL200000003")).toDouble(), flowOf(Rows - 1, k), 1e-4);
        ASSERT_EQ(value(QStringLiteral("Cell001001")).toStdString(), value(QStringLiteral("cell001001")).toStdString());
        ASSERT_TRUE(value(QStringLiteral("Cell001001")).contains(readingTime(0, k).toString(QStringLiteral("HH:mm:ss"))));
    }
    ASSERT_NEAR(registry.IsiLama(registry.indexOf(QStringLiteral("CELL200000003"))).toDouble(), flowOf(Rows - 1, Polls - 2), 1e-4);
    const double grownMb = double(peakResident() - before) / (1024.0 * 1024.0);
    std::printf("peak resident growth over %d answers of %d rows as cell variables: %.1f MB\n", Polls, Rows, grownMb);
    EXPECT_LT(grownMb, 215) << "MB more at the peak than before the first answer";
}

// A cell's value is logged every tick while the history server is away:
// the rows wait, each with the value of its moment. A waiting row keeps the
// memory of its own value only, not that of the other cells of its answer
// (their texts are made together), however long the outage lasts.
TEST_F(RestTransferTest, RowsWaitingForTheHistoryKeepOnlyTheirOwnValues)
{
    constexpr int Polls = 200;
    gridOfAnswers(Polls, [](int k) { return rowsOf(100, 1000 * k); },
                  QStringLiteral("Interval = 100, EnableOutput = 0, SetAsItemTag = 1, VariablePrefix = 'Cell'"));
    start();
    ASSERT_TRUE(step(1));
    LogSchedule every;
    every.ID = 7;
    every.Schedule = QStringLiteral("0");
    every.ValueIndex = registry.indexOf(QStringLiteral("Cell050002"));
    ASSERT_GE(every.ValueIndex, 0);
    registry.LogSchedules.push_back(every);
    for (int k = 1; k < Polls; ++k) {
        ASSERT_TRUE(step(1));
        RunLogSchedules(registry);
    }
    ASSERT_EQ(registry.LogQueue.size(), size_t(Polls - 1));
    EXPECT_EQ(registry.LogQueue.rows().back().DataValue, QString::number(49 + 1000 * (Polls - 1)));
    // the bytes the rows alone keep alive
    std::set<const void*> held;
    qint64 bytes = 0;
    for (const TagLogRow& row : registry.LogQueue.rows()) {
        const QString::DataPointer& text = row.DataValue.data_ptr();
        // the allocation's start: the text's letters less the room before them
        const void* block = text.data() - text.freeSpaceAtBegin();
        if (text.constAllocatedCapacity() && held.insert(block).second) bytes += text.constAllocatedCapacity() * qint64(sizeof(QChar));
    }
    EXPECT_LT(bytes, 64 * Polls) << "bytes kept by " << Polls - 1 << " waiting rows";
}

// The room a series takes at once is counted from the "}" of the body, which
// a text cell or a run of empty objects holds too: a chart of one point then
// keeps no more room than that point's series would have grown to.
TEST_F(RestTransferTest, AChartKeepsNoRoomForPointsItsAnswerDidNotHave)
{
    const QString row = QStringLiteral(R"({"time":"2026-03-02T06:01:00","level":-1.5%1})");
    QString emptyObjects = QStringLiteral("[") + row.arg(QString());
    for (int i = 0; i < 500000; ++i) emptyObjects += QStringLiteral(",{}");
    const struct {
        const char* what;
        QString body;
    } cases[] = {
        {"a text cell of closing braces", QStringLiteral("[") + row.arg(QStringLiteral(",\"note\":\"") + QString(1 << 20, QLatin1Char('}')) + QStringLiteral("\"")) + QStringLiteral("]")},
        {"rows of empty objects", emptyObjects + QLatin1Char(']')},
    };
    QJsonArray answers;
    for (const auto& c : cases) answers.append(answer(c.body));
    routes({{QStringLiteral("*"), answers}});
    grid(1, QStringLiteral("a"), QStringLiteral("Interval = 100, EnableChart = 1, ChartType = 'Line', ChartColumn = 0, ChartWidth = 560"));
    sql(QStringLiteral("INSERT INTO TagColumns (ID, Columns, Caption, Format, ShowChart, ChartColor) VALUES "
                       "(1, 0, 'Time', 'hh:nn:ss', 0, 0), (1, 1, 'Level', '0.0', 1, 255)"));
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(step(1));
        const std::vector<rest::ChartPoint>& points = chart(1)->series.at(1).points;
        ASSERT_EQ(points.size(), 1u);
        EXPECT_EQ(points[0].y, -1.5);
        EXPECT_EQ(points[0].label, QStringLiteral("06:01"));
        EXPECT_LE(points.capacity(), 2u) << "points kept room for";
    }
}
