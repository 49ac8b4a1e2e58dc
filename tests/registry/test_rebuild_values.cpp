// Value lists and topic maps after a rebuild.
#include "RebuildFixture.h"

#include "platform/ComponentList.h"

using namespace qr;
using namespace qr::test;

namespace {
const QString Program = QStringLiteral("Program Variables");
}

// Two `MailConfig` rows with no fields still count toward `MailConfigCount`. No variables means
// every list, per-kind table and count stays empty.
TEST_F(RebuildTest, EmptyConfigurationHoldsOnlyTheOperatorEntry)
{
    addRow("MailConfig", {});
    addRow("MailConfig", {});
    ComponentList module;
    context.operatorName = "alice";
    // The counter-timer component is handed to the context so the test can see whether a rebuild
    // registers one. With no variables, none is added.
    context.counterTimers.components = &module;
    rebuild();
    // The operator entry comes first in both value lists, so every variable's value starts at
    // index 1. That is why the other tests read `cur(i + 1)` and expect `ValueIndex` 1 for the
    // first variable.
    EXPECT_EQ(texts(registry.CurrentValues), QStringList{"TALVO_Quantrove_Operator=alice"});
    EXPECT_EQ(texts(registry.PreviousValues), QStringList{"TALVO_Quantrove_Operator=alice"});
    for (const ValueList* l : {&registry.RequestList, &registry.EncryptorList, &registry.DecryptorList,
                               &registry.ScalingList, &registry.JSONPairList, &registry.TopicNameList,
                               &registry.PublishList, &registry.FormatList, &registry.SaveDataList})
        EXPECT_EQ(l->count(), 0);
    // Each value kind has its own program table, device table and pair of counters. All of them
    // must be zero here.
    for (int k = 0; k < ValueKindCount; ++k) {
        EXPECT_TRUE(registry.ProgramTables[k].empty());
        EXPECT_TRUE(registry.DeviceTables[k].empty());
        EXPECT_EQ(registry.Counts.ProgramKindCount[k] + registry.Counts.DeviceKindCount[k], 0);
    }
    EXPECT_TRUE(registry.DdeTable.empty() && registry.DateFunctionTable.empty() && registry.TimeFunctionTable.empty()
                && registry.DateTimeFunctionTable.empty() && registry.AlarmPoints.empty()
                && registry.LogSchedules.empty());
    EXPECT_EQ(registry.LogScheduleCount, 0);
    EXPECT_EQ(registry.MailConfigCount, 2);
    EXPECT_EQ(module.count(), 0) << "no counter timer";
    // A rebuild with nothing to report leaves the log empty.
    EXPECT_TRUE(takeLog().isEmpty());
}

TEST_F(RebuildTest, InitialValuesFollowTheDefaultDataRules)
{
    struct Case {
        const char* name;
        const char* kind;
        QVariant defaultData;
        const char* expected;
    };
    // The expected values trace these rules. A bracketed Boolean default gives the text before its
    // colon, or nothing when there is no colon. A colon pair keeps its first part for ASCII
    // Strings but gives 0 for a numeric kind. An empty or null default gives empty text for ASCII
    // Strings and 0 for numeric kinds. Spaces are kept.
    const Case cases[] = {
        {"Choice", "Boolean", "[ON:OFF]", "ON"},
        {"NoColon", "Boolean", "[ONOFF]", ""},
        {"Number", "Float", "12.5", "12.5"},
        {"Tank", "Float", "Tank*0.1", "0"},
        {"Cond", "ASCII Strings", "Run:Stop", "Run"},
        {"CondNum", "Integer 16-bit (signed)", "Run:Stop", "0"},
        {"EmptyText", "ASCII Strings", "", ""},
        {"EmptyNum", "Double", "", "0"},
        {"NullNum", "Double", QVariant(), "0"},
        {"Untrimmed", "ASCII Strings", " hello ", " hello "},
        {"CaseOwn", "Float", "tank*2", "tank*2"}, // own name is searched case-sensitively
        {"Stamp", "Function DateTime", "2024-01-02", "2024-01-02"},
        {"Eq", "ASCII Strings", "a=b", "a=b"},
    };
    // Variables are added in case order, so case i ends up at value index i + 1, after the
    // operator entry.
    for (const Case& c : cases)
        addVariable({{"Notes", c.name}, {"DataDisplay", c.kind}, {"DefaultData", c.defaultData}});
    rebuild();
    // One entry per case, plus the operator entry.
    ASSERT_EQ(registry.CurrentValues.count(), int(std::size(cases)) + 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const QString expected = QString::fromLatin1(cases[i].name) + "=" + cases[i].expected;
        EXPECT_EQ(cur(int(i) + 1), expected) << cases[i].name;
        EXPECT_EQ(prev(int(i) + 1), expected) << cases[i].name;
    }
    // The entry is stored as "Eq=a=b". `IsiData` returns everything after the first '=', so an '='
    // inside the value survives.
    EXPECT_EQ(registry.IsiData(registry.indexOf("Eq")), "a=b");
}

TEST_F(RebuildTest, SubscribeAndPublishMapsStayParallel)
{
    // Subscribed variables, each with the scaling and JSON source it gets.
    addVariable({{"Notes", "Level"}, {"TopicName", " plant/level "}, {"DefaultData", "Tank*0.1"},
                 {"Scaling", "$temp:Tank "}, {"EncryptionKey", 12}, {"DecryptionKey", 34}});
    // Five, Alt and Empty have a '$' Scaling but a number, a colon pair or an empty default. They
    // show that such defaults leave both the scaling entry and the JSON entry empty.
    addVariable({{"Notes", "Five"}, {"TopicName", "plant/five"}, {"DefaultData", "5"}, {"Scaling", "$k:v"}});
    addVariable({{"Notes", "Alt"}, {"TopicName", "plant/alt"}, {"DefaultData", "a:b"}, {"Scaling", "$k:v"}});
    addVariable({{"Notes", "Empty"}, {"TopicName", "plant/empty"}, {"DefaultData", ""}, {"Scaling", "$k:v"}});
    addVariable({{"Notes", "Plain"}, {"TopicName", "plant/plain"}, {"DefaultData", "Plain+1"}, {"Scaling", "x"}});
    // Blanks only: neither subscribed nor counted.
    addVariable({{"Notes", "Blank"}, {"TopicName", "   "}, {"DataDisplay", "Float"}});
    // Published variables.
    addVariable({{"Notes", " Out "}, {"PublishName", " plant/out "}, {"MesssageFormat", " {\"v\":Out} "}});
    addVariable({{"Notes", "Both"}, {"TopicName", "in/both"}, {"PublishName", "out/both"}});
    rebuild();

    // Topics are trimmed, and the blank-only topic is skipped. All request-side lists hold one
    // entry per subscribed variable in the same order, so index 0 means the same variable in each.
    EXPECT_EQ(texts(registry.RequestList),
              (QStringList{"plant/level=Level", "plant/five=Five", "plant/alt=Alt", "plant/empty=Empty",
                           "plant/plain=Plain", "in/both=Both"}));
    // A missing encryption key is written as 0, which keeps the lists parallel.
    EXPECT_EQ(texts(registry.EncryptorList),
              (QStringList{"plant/level=12", "plant/five=0", "plant/alt=0", "plant/empty=0", "plant/plain=0",
                           "in/both=0"}));
    // The decryptor list follows the same order, so index 0 is Level's key.
    EXPECT_EQ(registry.IsiDecryptor(0), "34");
    // Only Level and Plain have expression defaults, so only they get a scaling entry. Of those
    // two, only Level, whose Scaling starts with '$', also gets a JSON source, trimmed of its
    // trailing space.
    EXPECT_EQ(texts(registry.ScalingList),
              (QStringList{"plant/level=Tank*0.1", "plant/five=", "plant/alt=", "plant/empty=",
                           "plant/plain=Plain+1", "in/both="}));
    EXPECT_EQ(texts(registry.JSONPairList),
              (QStringList{"plant/level=$temp:Tank", "plant/five=", "plant/alt=", "plant/empty=", "plant/plain=",
                           "in/both="}));
    // Publishing fills three parallel lists. In `TopicNameList` the variable name is the trimmed
    // key and the topic keeps its spaces. `PublishList` is the reverse: the topic is the trimmed
    // key and the name keeps its spaces. `FormatList` holds the trimmed format, or nothing.
    EXPECT_EQ(texts(registry.TopicNameList), (QStringList{"Out= plant/out ", "Both=out/both"}));
    EXPECT_EQ(texts(registry.PublishList), (QStringList{"plant/out= Out ", "out/both=Both"}));
    EXPECT_EQ(texts(registry.FormatList), (QStringList{"plant/out={\"v\":Out}", "out/both="}));
    // Only the published variable without a subscription is counted (as a
    // program "Integer 16-bit (signed)" variable, the new-row default).
    EXPECT_EQ(registry.Counts.ProgramKindCount[2], 1);
    // Index 7 is the Float kind, as the float table in the last test shows.
    EXPECT_EQ(registry.Counts.ProgramKindCount[7], 0) << "a topic of blanks is not counted";
}

TEST_F(RebuildTest, RebuildReplacesEverythingButKeepsQueuedHistoryRows)
{
    // The variable both subscribes and publishes. That keeps it out of the per-kind counts, which
    // must stay at zero after the second rebuild rather than grow.
    addVariable({{"Notes", "A"}, {"DataDisplay", "Float"}, {"TopicName", "t/a"}, {"PublishName", "p/a"}});
    rebuild();
    // Queued history rows, threshold entries, a stored value and an extra array field are all
    // changed between rebuilds. This shows which of them the second rebuild discards.
    registry.LogQueue.append({1, "2024-01-01 00:00:00.000", "1.5", 0});
    registry.LogQueue.append({1, "2024-01-01 00:00:01.000", "2.5", 0});
    registry.ColumnThresholdLists[0].append("TA1_1=5");
    registry.ColumnThresholdLists[5].append("TA1_1=255");
    registry.store(1, "9");
    registry.appendBoth("A_0", "x", "x"); // an array field appended between rebuilds

    context.operatorName = "bob";
    rebuild();
    // The new operator name is picked up. A's value goes back to its default 0 instead of the
    // stored "9", and the appended A_0 entry is gone.
    EXPECT_EQ(texts(registry.CurrentValues), (QStringList{"TALVO_Quantrove_Operator=bob", "A=0"}));
    EXPECT_EQ(texts(registry.PreviousValues), (QStringList{"TALVO_Quantrove_Operator=bob", "A=0"}));
    EXPECT_EQ(registry.RequestList.count(), 1);
    EXPECT_EQ(registry.PublishList.count(), 1);
    EXPECT_EQ(registry.Counts.ProgramKindCount[7], 0);
    // Column threshold lists are emptied by a rebuild.
    for (const ValueList& l : registry.ColumnThresholdLists) EXPECT_EQ(l.count(), 0);
    ASSERT_EQ(registry.LogQueue.size(), 2u) << "queued history rows survive a rebuild";
    EXPECT_EQ(registry.LogQueue.rows()[1].DataValue, "2.5");
}

TEST_F(RebuildTest, AlarmPointsCarryTheirLimitsAndTheFirstEntryOfTheirName)
{
    // Every alarm field is set, each in a type the rebuild has to turn into text. MinValue is an
    // integer, and HighLimit is longer than 20 characters.
    const int t = addVariable({{"Notes", "Temp"}, {"DataDisplay", "Float"}, {"EnableAlarm", 1}, {"IsAlarm", 1},
                               {"MinValue", -5}, {"LowLimit", "10"}, {"LowMessage", "too cold"},
                               {"HighLimit", "123456789012345678901234"}, {"MaxValue", 90},
                               {"HighMessage", "too hot"}, {"EnableSound", 1}, {"SoundClip", "wav/alarm.wav"}});
    // Without EnableAlarm, Quiet gets no alarm point, so TEMP becomes the second one.
    addVariable({{"Notes", "Quiet"}, {"DataDisplay", "Float"}});
    // TEMP differs from Temp only in case. Its null MinValue and missing IsAlarm test the
    // defaults.
    const int t2 = addVariable({{"Notes", "TEMP"}, {"DataDisplay", "Boolean"}, {"EnableAlarm", 1},
                                {"LowLimit", "1"}, {"MinValue", QVariant()}});
    rebuild();
    ASSERT_EQ(registry.AlarmPoints.size(), 2u);
    const AlarmPoint& a = registry.AlarmPoints[0];
    EXPECT_EQ(a.ID, t);
    EXPECT_EQ(a.DataDisplay, "Float");
    EXPECT_TRUE(a.IsAlarm);
    EXPECT_EQ(a.MinValue, "-5");
    EXPECT_EQ(a.LowLimit, "10");
    EXPECT_EQ(a.LowMessage, "too cold");
    EXPECT_EQ(a.HighLimit, "12345678901234567890") << "cut to 20 characters";
    EXPECT_EQ(a.MaxValue, "90");
    EXPECT_EQ(a.HighMessage, "too hot");
    EXPECT_TRUE(a.EnableSound);
    EXPECT_EQ(a.SoundClip, "wav/alarm.wav");
    EXPECT_EQ(a.ValueIndex, 1);
    const AlarmPoint& b = registry.AlarmPoints[1];
    EXPECT_EQ(b.ID, t2);
    // A null MinValue becomes "0".
    EXPECT_EQ(b.MinValue, "0");
    EXPECT_FALSE(b.IsAlarm);
    // TEMP is at index 3, yet it points at Temp's index 1, so the name lookup ignores case.
    EXPECT_EQ(b.ValueIndex, 1) << "a second variable of the same name finds the first entry";
}

TEST_F(RebuildTest, LogSchedulesAndVariablesLoggedOnEveryUpdate)
{
    // The clock is moved away from zero so that `LastLogTick` being set to the rebuild time can be
    // told apart from an unset zero.
    clock.advanceMs(5000);
    addVariable({{"Notes", "Hourly"}, {"DataDisplay", "Float"}, {"DataLogger", 1}, {"RefreshInterval", "=60"}});
    const int mq = addVariable({{"Notes", "Fast"}, {"DataDisplay", "Float"}, {"DataLogger", 1},
                                {"RefreshInterval", "MQ"}});
    addVariable({{"Notes", "Text"}, {"DataDisplay", "ASCII Strings"}, {"DataLogger", 1}, {"RefreshInterval", "MQ"}});
    addVariable({{"Notes", "Lower"}, {"DataDisplay", "Float"}, {"DataLogger", 1}, {"RefreshInterval", "mq"}});
    addVariable({{"Notes", "NotLogged"}, {"DataDisplay", "Float"}, {"RefreshInterval", "MQ"}});
    const int minute = addVariable({{"Notes", "Minute"}, {"DataDisplay", "Function Minute"}, {"DataLogger", 1},
                                    {"RefreshInterval", "MQ"}});
    rebuild();

    // Every variable with DataLogger set is counted: Hourly, Fast, Text, Lower and Minute, but not
    // NotLogged.
    EXPECT_EQ(registry.LogScheduleCount, 5) << "every logged variable counts, MQ included";
    // Only schedules other than exactly "MQ" get an entry. Lower's "mq" does, because the
    // comparison is case-sensitive.
    ASSERT_EQ(registry.LogSchedules.size(), 2u);
    EXPECT_EQ(registry.LogSchedules[0].Schedule, "=60");
    EXPECT_EQ(registry.LogSchedules[0].LastMarker, "");
    EXPECT_EQ(registry.LogSchedules[0].LastLogTick, clock.monotonicMs());
    EXPECT_EQ(registry.LogSchedules[0].ValueIndex, 1);
    EXPECT_EQ(registry.LogSchedules[1].Schedule, "mq");
    // Logged variables with exactly "MQ" are listed as name=ID. The IDs from `addVariable` run in
    // order, so Text's ID is one more than Fast's.
    EXPECT_EQ(texts(registry.SaveDataList),
              (QStringList{QString("Fast=%1").arg(mq), QString("Text=%1").arg(mq + 1),
                           QString("Minute=%1").arg(minute)}));

    // The Float program table holds Hourly, Fast, Lower and NotLogged, in the order they were
    // added.
    const auto& floats = registry.ProgramTables[7];
    ASSERT_EQ(floats.size(), 4u);
    EXPECT_FALSE(floats[0].LogEveryUpdate);
    EXPECT_TRUE(floats[1].LogEveryUpdate);
    EXPECT_FALSE(floats[2].LogEveryUpdate) << "exactly MQ";
    EXPECT_FALSE(floats[3].LogEveryUpdate) << "not logged";
    ASSERT_EQ(registry.ProgramTables[0].size(), 1u);
    EXPECT_FALSE(registry.ProgramTables[0][0].LogEveryUpdate) << "never for ASCII Strings";
    // A "Function Minute" variable goes into the time-function table rather than a program table,
    // and there it is logged on every update.
    ASSERT_EQ(registry.TimeFunctionTable.size(), 1u);
    EXPECT_TRUE(registry.TimeFunctionTable[0].LogEveryUpdate);
}
