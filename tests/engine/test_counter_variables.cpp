// The counter and random variables: counting the ticks of a watched variable
// (accumulating, or from 0 in each period), the wrap above 65535, random
// values within their bounds, faulty values and the RuntimeHalted gate.
#include "ProducerFixture.h"

#include "engine/CounterVariables.h"
#include "platform/MarkedTimer.h"

#include <set>

namespace qr::test {
namespace {

class CounterTest : public ProducerTest {
protected:
    // A counter variable Count watching Pump, with the flag of its kind;
    // its timer carries the counter's index as Tag, as the rebuild gives it.
    void watch(const QString& flag)
    {
        pump = add("Pump", "0");
        n = add("Count", "0");
        const QString gen = QLatin1Char('_') + QString::number(n);
        add(gen, "Pump");
        registry.ScalingList.append(gen + QLatin1Char('=') + flag);
        timer.setTag(n);
        timer.setEnabled(true);
    }
    void random(const QString& min, const QString& max)
    {
        n = add("Dice", "0");
        registry.appendBoth(QStringLiteral("RANDOM_") + QString::number(n), min, max);
        timer.setTag(n);
        timer.setEnabled(true);
    }
    // Ticks once with Pump at p; returns the count.
    QString tickWith(const QString& p)
    {
        set("Pump", p);
        counters.TimerTimerTimer(timer);
        return registry.IsiData(n);
    }

    RunState state;
    CounterVariables counters{registry, state};
    MarkedTimer timer{QStringLiteral("PollData3"), 1000, MarkedTimer::Kind::Paced};
    int pump = -1;
    int n = -1;
};

TEST_F(CounterTest, AccumulatesOverEveryPeriod)
{
    watch("1");
    const char* pumps[] = {"1", "1", "1", "1", "1", "0", "0", "0", "1", "2", "-1"};
    const char* counts[] = {"1", "2", "3", "4", "5", "5", "5", "5", "6", "7", "8"};
    for (size_t i = 0; i < std::size(pumps); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tickWith(pumps[i]), counts[i]);
    }
    EXPECT_EQ(registry.IsiLama(n), "7"); // the value before the last count
    EXPECT_FALSE(registry.ValuesProduced);
}

TEST_F(CounterTest, RestartsEachPeriodWithFlagZero)
{
    watch("0");
    EXPECT_EQ(tickWith("0"), "0");
    EXPECT_EQ(registry.PreviousValues.textAt(n), "Count=-1"); // waiting for the next period
    const char* pumps[] = {"1", "1", "1", "0", "0", "1", "1"};
    const char* counts[] = {"0", "1", "2", "2", "2", "0", "1"};
    for (size_t i = 0; i < std::size(pumps); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(tickWith(pumps[i]), counts[i]);
    }
}

TEST_F(CounterTest, WrapsAboveTheLimitToOne)
{
    watch("1");
    registry.store(n, QStringLiteral("65535"));
    EXPECT_EQ(tickWith("1"), "65536");
    EXPECT_EQ(tickWith("1"), "1");
}

TEST_F(CounterTest, MissingWatchedVariableOrGeneratorSwitchesTheTimerOff)
{
    n = add("Count", "0");
    add(QLatin1Char('_') + QString::number(n), "Gone");
    timer.setTag(n);
    timer.setEnabled(true);
    counters.TimerTimerTimer(timer);
    EXPECT_FALSE(timer.enabled());
    EXPECT_EQ(registry.IsiData(n), "0");

    // a counter with neither generator entry
    const int lone = add("Lone", "4");
    MarkedTimer other(QStringLiteral("PollData9"), 1000, MarkedTimer::Kind::Paced);
    other.setTag(lone);
    other.setEnabled(true);
    counters.TimerTimerTimer(other);
    EXPECT_FALSE(other.enabled());
    EXPECT_EQ(registry.IsiData(lone), "4");

    // a Tag that names no entry at all
    other.setTag(registry.CurrentValues.count() + 5);
    other.setEnabled(true);
    counters.TimerTimerTimer(other);
    EXPECT_FALSE(other.enabled());
}

TEST_F(CounterTest, WatchedValueThatIsNoNumberKeepsTheCount)
{
    watch("1");
    EXPECT_EQ(tickWith("1"), "1");
    EXPECT_EQ(tickWith("on"), "1");
    EXPECT_EQ(tickWith("1.5"), "1");
    EXPECT_EQ(tickWith("1"), "2");
    EXPECT_TRUE(timer.enabled());
    const QStringList log = logLines();
    ASSERT_EQ(log.size(), 1) << log.join('\n').toStdString(); // one line per record and error kind
    EXPECT_TRUE(log[0].startsWith("Count: EConvertError: 'on'"));
}

TEST_F(CounterTest, RandomValuesStayWithinTheBounds)
{
    struct Case {
        const char* min;
        const char* max;
        int low, high; // inclusive
    };
    const Case cases[] = {
        {"10", "20", 10, 19},
        {"5", "5", 5, 5},
        {"20", "10", 10, 19}, // a maximum below the minimum is swapped
        {"-3", "0", -3, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.min) + ".." + c.max);
        registry.reset(QStringLiteral("anonymous"));
        random(c.min, c.max);
        std::set<int> seen;
        for (int i = 0; i < 400; ++i) {
            counters.TimerTimerTimer(timer);
            bool ok = false;
            const int v = registry.IsiData(n).toInt(&ok);
            ASSERT_TRUE(ok) << registry.IsiData(n).toStdString();
            seen.insert(v);
        }
        EXPECT_EQ(*seen.begin(), c.low);
        EXPECT_EQ(*seen.rbegin(), c.high);
        EXPECT_EQ(registry.IsiLama(n), "0"); // the previous value is not touched
    }
}

TEST_F(CounterTest, RandomBoundThatIsNoNumberKeepsTheValue)
{
    random("ten", "20");
    counters.TimerTimerTimer(timer);
    counters.TimerTimerTimer(timer);
    EXPECT_EQ(registry.IsiData(n), "0");
    EXPECT_TRUE(timer.enabled());
    EXPECT_EQ(logLines().size(), 1);
}

TEST_F(CounterTest, NothingChangesWhileRuntimeHalted)
{
    watch("1");
    state.RuntimeHalted = true;
    EXPECT_EQ(tickWith("1"), "0");
    state.RuntimeHalted = false;
    EXPECT_EQ(tickWith("1"), "1");

    registry.reset(QStringLiteral("anonymous"));
    random("10", "20");
    state.RuntimeHalted = true;
    counters.TimerTimerTimer(timer);
    EXPECT_EQ(registry.IsiData(n), "0");
}

} // namespace
} // namespace qr::test
