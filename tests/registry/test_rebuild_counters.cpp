// Counter and random variables: their generator entries and their timers.
#include "RebuildFixture.h"

#include "platform/ComponentList.h"
#include "platform/MarkedTimer.h"

#include <QObject>

using namespace qr;
using namespace qr::test;

namespace {
const QString Counter = QStringLiteral("Function Counter");
}

// Gives the rebuild a place for counter timers: the module list that holds them, the QObject that
// parents them and a handler that records the name of each timer it binds.
class CounterRebuildTest : public RebuildTest {
protected:
    void SetUp() override
    {
        RebuildTest::SetUp();
        context.counterTimers.components = &module;
        context.counterTimers.owner = &owner;
        context.counterTimers.bindHandler = [this](MarkedTimer& t) { bound << t.objectName(); };
    }

    // Counter timers are named PollData plus the row ID, not the value index; null when there is
    // none.
    MarkedTimer* timer(int id) const { return module.findAs<MarkedTimer>(QStringLiteral("PollData%1").arg(id)); }

    QObject owner;
    ComponentList module;
    QStringList bound;
};

TEST_F(CounterRebuildTest, GeneratorEntriesFollowTheWatchedNameOrTheRandomRange)
{
    addVariable({{"Notes", "Pump"}, {"DataDisplay", "Boolean"}});
    addVariable({{"Notes", "Sub"}, {"DataDisplay", "Float"}, {"TopicName", "t/sub"}});
    struct Case {
        const char* name;
        QVariant scaling;
        QVariant defaultData;
        const char* format;
        QString current;  // generator entry in CurrentValues, "%n" = own index
        QString previous; // ... and in PreviousValues
        const char* own;  // own value afterwards
        const char* flag; // ScalingList flag, "" for none
    };
    // A Scaling naming an existing variable, in any letter case, gives "_n=<Scaling>" in both
    // lists, keeps DefaultData as the own value and adds a ScalingList flag that follows the
    // format (" 0 " gives 0, "#0" gives 1). Every other case gives RANDOM_n entries, as in Range,
    // where 10 and 20 come from Scaling and DefaultData, and own value 0.
    const Case cases[] = {
        {"Pulses", "Pump", "3", " 0 ", "_%n=Pump", "_%n=Pump", "3", "0"},
        {"Hours", "pump", "", "#0", "_%n=pump", "_%n=pump", "0", "1"},
        {"Dice", "", "50", "", "RANDOM_%n=0", "RANDOM_%n=50", "0", ""},
        {"Range", "10", "20", "", "RANDOM_%n=10", "RANDOM_%n=20", "0", ""},
        {"Plain", "", "", "", "RANDOM_%n=0", "RANDOM_%n=100", "0", ""},
        {"Unknown", "NoSuchVar", "", "", "RANDOM_%n=0", "RANDOM_%n=100", "0", ""},
        {"NullSrc", QVariant(), QVariant(), "", "RANDOM_%n=0", "RANDOM_%n=100", "0", ""},
    };
    std::vector<int> ids;
    for (const Case& c : cases)
        ids.push_back(addVariable({{"Notes", c.name}, {"DataDisplay", Counter}, {"Scaling", c.scaling},
                                   {"DefaultData", c.defaultData}, {"TagDataFormat", c.format},
                                   {"RefreshInterval", "250"}}));
    // A device counter is served like any other; a subscribed one is not.
    const int device = addVariable({{"Notes", "DevCount"}, {"DataDisplay", Counter}, {"DataType", "Standard Modbus"},
                                    {"Scaling", "Pump"}, {"RefreshInterval", "1000"}});
    const int subscribed = addVariable({{"Notes", "SubCount"}, {"DataDisplay", Counter}, {"TopicName", "t/c"},
                                        {"Scaling", "Pump"}});
    rebuild();

    // The operator, Pump, Sub, the seven cases and the two trailing counters take indexes 0 to 11,
    // so the first generator entry is at 12; with seven case entries and DevCount's there are 20
    // in all, since SubCount gets none.
    const int first = int(std::size(cases)) + 3 + 2; // operator, Pump, Sub, the cases, DevCount, SubCount
    ASSERT_EQ(registry.CurrentValues.count(), first + int(std::size(cases)) + 1);
    ASSERT_EQ(registry.PreviousValues.count(), registry.CurrentValues.count());
    QStringList flags;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const int n = registry.indexOf(c.name);
        // The operator, Pump and Sub hold indexes 0 to 2.
        ASSERT_EQ(n, int(i) + 3);
        const QString gen = QString::number(n);
        EXPECT_EQ(cur(first + int(i)), QString(c.current).replace("%n", gen));
        EXPECT_EQ(prev(first + int(i)), QString(c.previous).replace("%n", gen));
        EXPECT_EQ(registry.IsiData(n), c.own);
        EXPECT_EQ(registry.IsiLama(n), c.own);
        if (*c.flag) flags << QStringLiteral("_%1=%2").arg(gen, c.flag);
        MarkedTimer* t = timer(ids[i]);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->interval(), 250);
        // The timer's Tag is the counter's own value index, and the timer is left disabled.
        EXPECT_EQ(t->tag(), n);
        EXPECT_EQ(ComponentList::tagOf(t), n);
        EXPECT_FALSE(t->enabled());
        EXPECT_EQ(t->kind(), MarkedTimer::Kind::Paced);
        EXPECT_EQ(t->parent(), &owner);
    }
    EXPECT_EQ(cur(first + int(std::size(cases))), QStringLiteral("_%1=Pump").arg(registry.indexOf("DevCount")));
    flags << QStringLiteral("_%1=1").arg(registry.indexOf("DevCount"));
    EXPECT_EQ(texts(registry.ScalingList), (QStringList{"t/sub=", "t/c="} + flags))
        << "counter flags follow the subscribed entries";
    ASSERT_NE(timer(device), nullptr);
    EXPECT_EQ(timer(device)->interval(), 1000);
    EXPECT_EQ(timer(subscribed), nullptr);
    // The handler ran once per created timer: the seven cases and DevCount.
    EXPECT_EQ(bound.size(), int(std::size(cases)) + 1);
}

TEST_F(CounterRebuildTest, TimersAreReusedAndABadIntervalMakesNoTimer)
{
    addVariable({{"Notes", "Pump"}, {"DataDisplay", "Boolean"}});
    const int a = addVariable({{"Notes", "A"}, {"DataDisplay", Counter}, {"Scaling", "Pump"}, {"RefreshInterval", "500"}});
    const int b = addVariable({{"Notes", "B"}, {"DataDisplay", Counter}, {"RefreshInterval", "750"}});
    const int c = addVariable({{"Notes", "C"}, {"DataDisplay", Counter}, {"RefreshInterval", "100"}});
    // A message timer of a counter's name is no counter timer: it is replaced.
    auto* wrongKind = new MarkedTimer(QStringLiteral("PollData%1").arg(c), 5, MarkedTimer::Kind::Message, &owner);
    module.add(wrongKind, wrongKind->objectName());
    rebuild();
    MarkedTimer* ta = timer(a);
    MarkedTimer* tb = timer(b);
    ASSERT_TRUE(ta && tb && timer(c));
    EXPECT_EQ(timer(c)->kind(), MarkedTimer::Kind::Paced);
    EXPECT_EQ(module.count(), 3);
    // Disturb A's timer so the next rebuild can be seen resetting its Tag and disabling it.
    ta->setTag(0);
    ta->setEnabled(true);

    // The next rebuild reconfigures the same timers; a counter whose interval
    // became unreadable loses its timer (its old Tag would name a wrong entry).
    exec(QStringLiteral("UPDATE TagVariable SET RefreshInterval = '1500' WHERE ID = %1").arg(a));
    exec(QStringLiteral("UPDATE TagVariable SET RefreshInterval = 'fast' WHERE ID = %1").arg(b));
    // Removing Pump shifts the later indexes down by one, so each kept timer's Tag must be
    // rewritten.
    exec(QStringLiteral("DELETE FROM TagVariable WHERE Notes = 'Pump'"));
    // Empty the log so only the second rebuild's lines are compared.
    takeLog();
    rebuild();
    // The same object as before: the timer is reconfigured, not remade.
    EXPECT_EQ(timer(a), ta);
    EXPECT_EQ(ta->interval(), 1500);
    EXPECT_FALSE(ta->enabled());
    EXPECT_EQ(ta->tag(), registry.indexOf("A"));
    EXPECT_EQ(timer(b), nullptr);
    ASSERT_NE(timer(c), nullptr) << "the pass goes on after the bad row";
    EXPECT_EQ(timer(c)->tag(), registry.indexOf("C"));
    EXPECT_EQ(takeLog(), QStringList{QStringLiteral("Registry rebuild: variable \"B\" (ID %1) has no whole number of "
                                                    "milliseconds in RefreshInterval (\"fast\"); the counter does "
                                                    "not run").arg(b)});
    // Pump is gone: A is now a random generator.
    EXPECT_EQ(registry.IsiData(registry.indexOf(QStringLiteral("RANDOM_%1").arg(registry.indexOf("A")))), "Pump");
}

// The plain fixture sets no counter timer list, so the bad interval "x" is never read and nothing
// is logged; the three entries are the operator, Dice and its generator entry.
TEST_F(RebuildTest, WithoutADataModuleNoCounterTimerIsMade)
{
    addVariable({{"Notes", "Dice"}, {"DataDisplay", Counter}, {"RefreshInterval", "x"}});
    rebuild();
    EXPECT_EQ(registry.CurrentValues.count(), 3);
    EXPECT_TRUE(takeLog().isEmpty());
}
