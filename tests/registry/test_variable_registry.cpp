#include "common/AppException.h"
#include "registry/VariableRegistry.h"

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
