#include "common/AppException.h"
#include "platform/Clock.h"
#include "registry/ValueProducer.h"
#include "registry/VariableRegistry.h"
#include "text/DateTimeFormat.h"
#include "../HeapInUse.h"

#include <QThread>
#include <cstdio>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

using namespace qr;

TEST(VariableRegistry, EmptyConfigurationHoldsOnlyTheOperator)
{
    VariableRegistry r;
    r.reset("anonymous");
    ASSERT_EQ(r.CurrentValues.count(), 1);
    ASSERT_EQ(r.PreviousValues.count(), 1);
    EXPECT_EQ(r.CurrentValues.textAt(0), "TALVO_Quantrove_Operator=anonymous");
    EXPECT_EQ(r.RequestList.count() + r.PublishList.count() + r.SaveDataList.count(), 0);
    for (int k = 0; k < ValueKindCount; ++k) {
        EXPECT_TRUE(r.ProgramTables[k].empty());
        EXPECT_EQ(r.Counts.ProgramKindCount[k] + r.Counts.DeviceKindCount[k], 0);
    }
}

TEST(VariableRegistry, AccessorsFollowTheCommonRules)
{
    VariableRegistry r;
    const int a = r.appendBoth("A", "x=y", "x=y");
    EXPECT_EQ(r.IsiData(a), "x=y");
    EXPECT_EQ(r.IsiTopik(a), "A");
    EXPECT_EQ(r.IsiData(-1), "");
    EXPECT_EQ(r.IsiLama(-1), "");
    EXPECT_THROW(r.IsiData(r.CurrentValues.count()), AppException);
    r.RequestList.append("plant/t1=T1");
    EXPECT_EQ(r.IsiRequest(0), "T1");
    EXPECT_EQ(r.IsiPublish(-1), "");
}

TEST(VariableRegistry, StoreKeepsThePreviousEntryAndTheParallelOrder)
{
    VariableRegistry r;
    const int t = r.appendBoth("Temp", "1", "1");
    const int t2 = r.appendBoth("TEMP", "5", "5");
    EXPECT_EQ(r.indexOf("temp"), t) << "the second variable of that name is never found";
    r.store(t, "2");
    r.store(t, "3");
    EXPECT_EQ(r.IsiData(t), "3");
    EXPECT_EQ(r.IsiLama(t), "2");
    EXPECT_EQ(r.IsiData(t2), "5");
    r.store(-1, "ignored");
    EXPECT_EQ(r.CurrentValues.count(), r.PreviousValues.count());
}

// The two value lists hold the same names entry for entry: one name index
// serves both, and the previous list answers by its entries too. A registry
// of hundreds of thousands of variables (a REST grid's cells) holds a second
// index of tens of megabytes otherwise.
TEST(VariableRegistry, BothValueListsShareOneNameIndex)
{
    constexpr int Count = 200000;
    std::vector<QString> names;
    for (int i = 0; i < Count; ++i) names.push_back(QStringLiteral("R%1").arg(i, 6, 10, QLatin1Char('0')));
    const QString value = QStringLiteral("1.5");
    auto r = std::make_unique<VariableRegistry>();
    const std::size_t before = test::heapInUse();
    for (const QString& name : names) r->appendBoth(name, value, value);
    const double perVariable = double(test::heapInUse() - before) / Count;
    std::printf("bytes per variable in both lists: %.1f\n", perVariable);
    // two entries of 56 bytes and one index entry of about as much
    EXPECT_LT(perVariable, 195);

    // what the previous list holds is found by the same names
    const int i = r->indexOf(QStringLiteral("r199999"));
    ASSERT_EQ(i, Count);
    r->store(i, QStringLiteral("2.5"));
    EXPECT_EQ(r->IsiLama(i), value);
    EXPECT_EQ(r->PreviousValues.indexOfName(QStringLiteral("R199999 ")), i);
    EXPECT_EQ(r->PreviousValues.indexOfName(QStringLiteral("R200000")), -1);
}

TEST(VariableRegistry, OperatorLoginWritesBothLists)
{
    VariableRegistry r;
    r.setOperator("alice");
    EXPECT_EQ(r.IsiData(0), "alice");
    EXPECT_EQ(r.IsiLama(0), "alice");
    EXPECT_EQ(r.CurrentValues.count(), 1);
}

TEST(TagLogQueue, FlushRemovesOnlyWhatWasWrittenAndTheBoundCountsDrops)
{
    TagLogQueue q(3);
    for (int i = 1; i <= 5; ++i) q.append({i, "2026-01-01 00:00:00.000", QString::number(i), 0});
    EXPECT_EQ(q.size(), 3u);
    EXPECT_EQ(q.rows().front().ID, 3);
    EXPECT_EQ(q.takeDroppedCount(), 2u);
    EXPECT_EQ(q.takeDroppedCount(), 0u);
    q.removeFirst(2);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q.rows().front().ID, 5);
}

// The history ID and the time stamp of a logged value are kept between
// values, but never outlive a change of the logging map or of the moment.
TEST(QueueHistoryRow, FollowsTheLoggingMapAndTheClockAcrossChanges)
{
    ManualClock clock;
    Clock::install(&clock);
    VariableRegistry r;
    r.SaveDataList.append(QStringLiteral("Flow"), QStringLiteral("7"));
    r.SaveDataList.append(QStringLiteral("Bad"), QStringLiteral("x"));
    queueHistoryRow(r, QStringLiteral("Flow"), QStringLiteral("1"));
    queueHistoryRow(r, QStringLiteral("flow"), QStringLiteral("2")); // names ignore letter case
    queueHistoryRow(r, QStringLiteral("Bad"), QStringLiteral("3"));  // an ID that is no number logs nothing
    queueHistoryRow(r, QStringLiteral("Level"), QStringLiteral("4")); // not logged
    clock.advanceMs(1);
    r.SaveDataList.setValue(0, QStringLiteral("9"));
    queueHistoryRow(r, QStringLiteral("Flow"), QStringLiteral("5"));
    r.SaveDataList.append(QStringLiteral("Level"), QStringLiteral("11"));
    queueHistoryRow(r, QStringLiteral("Level"), QStringLiteral("6"));
    VariableRegistry other; // a rebuilt registry at another address
    other.SaveDataList.append(QStringLiteral("Flow"), QStringLiteral("3"));
    queueHistoryRow(other, QStringLiteral("Flow"), QStringLiteral("7"));
    r.SaveDataList = ValueList(); // emptied by assignment
    queueHistoryRow(r, QStringLiteral("Flow"), QStringLiteral("8"));
    Clock::install(nullptr);

    const auto& rows = r.LogQueue.rows();
    ASSERT_EQ(rows.size(), 4u);
    const std::vector<std::pair<int, QString>> expected{{7, "1"}, {7, "2"}, {9, "5"}, {11, "6"}};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].ID, expected[i].first) << i;
        EXPECT_EQ(rows[i].DataValue, expected[i].second) << i;
    }
    EXPECT_EQ(rows[0].DataDateTime, rows[1].DataDateTime);
    EXPECT_EQ(rows[0].DataDateTime, FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz"), 46000.5));
    EXPECT_NE(rows[2].DataDateTime, rows[1].DataDateTime) << "a new moment gets its own stamp";
    ASSERT_EQ(other.LogQueue.size(), 1u);
    EXPECT_EQ(other.LogQueue.rows().front().ID, 3);
}

// Producers hand in the names of their records in the same order on every
// pass; whatever the order, and when a record's name is rewritten in place,
// each row gets the ID of the name it carries.
TEST(QueueHistoryRow, NamesOfRecordsInTurnFindTheirOwnIds)
{
    VariableRegistry r;
    std::vector<QString> names;
    for (int i = 0; i < 6; ++i) {
        names.push_back(QStringLiteral("Var%1").arg(i)); // texts of their own, as a rebuild makes them
        r.SaveDataList.append(names.back(), QString::number(100 + i));
    }
    r.SaveDataList.append(QStringLiteral("War1"), QStringLiteral("7"));
    std::vector<int> expected;
    auto pass = [&](const std::vector<int>& order) {
        for (const int i : order) {
            queueHistoryRow(r, names[size_t(i)], QStringLiteral("1"));
            expected.push_back(names[size_t(i)] == QLatin1String("War1") ? 7 : 100 + names[size_t(i)].mid(3).toInt());
        }
    };
    pass({0, 1, 2, 3, 4, 5});
    pass({0, 1, 2, 3, 4, 5});
    pass({5, 2, 0, 1, 4, 3});
    names[1][0] = u'W'; // the record's name rewritten
    pass({0, 1, 2, 3, 4, 5});
    names[3] = QStringLiteral("Var%1").arg(4); // another text with a logged name
    pass({0, 1, 2, 3, 4, 5});
    pass({3, 4, 5, 0, 1, 2});

    const auto& rows = r.LogQueue.rows();
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].ID, expected[i]) << i;
}

// The system clock's local day count for the same millisecond is the same
// value, and it moves with the clock.
TEST(SystemClock, NowMovesWithTheClock)
{
    SystemClock clock;
    const double a = clock.now();
    QThread::msleep(3);
    const double b = clock.now();
    EXPECT_GT(b, a);
    EXPECT_LT((b - a) * 86400000.0, 2000.0);
}
