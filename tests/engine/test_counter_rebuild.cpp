// The counter timers that the registry rebuild makes from the configuration
// rows tick the counter handler: an on-time counter and a random value.
#include "engine/CounterVariables.h"
#include "platform/ComponentList.h"
#include "platform/MarkedTimer.h"
#include "registry/RebuildFixture.h"

namespace qr::test {
namespace {

// The timers the rebuild makes for counter variables tick this handler.
class CounterRebuildTest : public RebuildTest {
protected:
    // Before any test rebuilds, SetUp points the context's counter timers at components. Its
    // callback gives each new timer a handler that passes that same timer to TimerTimerTimer.
    void SetUp() override
    {
        RebuildTest::SetUp();
        context.counterTimers = {&components, nullptr, [this](MarkedTimer& t) {
                                     t.setHandler([this, &t] { counters.TimerTimerTimer(t); });
                                 }};
    }
    // The rebuild names each counter timer PollData followed by the ID that addVariable returned.
    MarkedTimer* timer(int id) { return components.findAs<MarkedTimer>(QStringLiteral("PollData%1").arg(id)); }
    QString valueOf(const QString& name) const { return registry.IsiData(registry.indexOf(name)); }

    ComponentList components;
    RunState state;
    // counters uses registry and state, both constructed before it.
    CounterVariables counters{registry, state};
};

TEST_F(CounterRebuildTest, RebuiltCountersTick)
{
    addVariable({{"Notes", "Pump"}, {"DataType", "Program Variables"}, {"DataDisplay", "Integer 16-bit (signed)"},
                 {"DefaultData", "1"}});
    const int hours = addVariable({{"Notes", "PumpTicks"}, {"DataType", "Program Variables"},
                                   {"DataDisplay", "Function Counter"}, {"Scaling", "Pump"},
                                   {"TagDataFormat", "1"}, {"RefreshInterval", "1000"}});
    const int dice = addVariable({{"Notes", "Dice"}, {"DataType", "Program Variables"},
                                  {"DataDisplay", "Function Counter"}, {"Scaling", "10"}, {"DefaultData", "90"},
                                  {"RefreshInterval", "500"}});
    rebuild();
    ASSERT_TRUE(timer(hours) && timer(dice));
    timer(hours)->fire();
    timer(hours)->fire();
    // Pump holds 1 and PumpTicks has flag "1", so two fires accumulate to "2".
    EXPECT_EQ(valueOf("PumpTicks"), "2");
    for (int i = 0; i < 50; ++i) {
        timer(dice)->fire();
        const int v = valueOf("Dice").toInt();
        // Fifty fires must all land in the range from 10 up to, but not including, DefaultData 90.
        ASSERT_TRUE(v >= 10 && v < 90) << v;
    }
}

} // namespace
} // namespace qr::test
