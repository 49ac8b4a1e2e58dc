// The program as started: the clock timers and the counter timers that the
// registry rebuild makes run this engine's handlers, and only the clock timers
// raise ValuesProduced.
#include "shell/ShellFixture.h"

namespace qr::test {
namespace {

using ClockWiringTest = ShellFixture;

TEST_F(ClockWiringTest, StartedProgramTicksClocksAndCounters)
{
    // Five Program Variables rows: one of each clock kind, plus two Function Counter rows. Dice
    // (Scaling 10, DefaultData 90) gives random values; Ticks watches Now with flag "1". Each
    // counter's timer is named PollData plus its row ID.
    sql("INSERT INTO TagVariable (ID, Notes, DataType, DataDisplay, Scaling, DefaultData, TagDataFormat, RefreshInterval) "
        "VALUES (1, 'Now', 'Program Variables', 'Function Time', '', '0', '', '1000');\n"
        "INSERT INTO TagVariable (ID, Notes, DataType, DataDisplay, Scaling, DefaultData, TagDataFormat, RefreshInterval) "
        "VALUES (2, 'Today', 'Program Variables', 'Function Date', '-1', '0', '', '1000');\n"
        "INSERT INTO TagVariable (ID, Notes, DataType, DataDisplay, Scaling, DefaultData, TagDataFormat, RefreshInterval) "
        "VALUES (3, 'Stamp', 'Program Variables', 'Function DateTime', '', '0', '', '1000');\n"
        "INSERT INTO TagVariable (ID, Notes, DataType, DataDisplay, Scaling, DefaultData, TagDataFormat, RefreshInterval) "
        "VALUES (4, 'Dice', 'Program Variables', 'Function Counter', '10', '90', '', '1000');\n"
        "INSERT INTO TagVariable (ID, Notes, DataType, DataDisplay, Scaling, DefaultData, TagDataFormat, RefreshInterval) "
        "VALUES (5, 'Ticks', 'Program Variables', 'Function Counter', 'Now', '0', '1', '1000');\n");
    start();
    // start() must leave endedWith at -1; otherwise the shell's last error text is printed.
    ASSERT_EQ(endedWith, -1) << shell->lastErrorText.toStdString();
    DataScreen& d = *shell->data;
    VariableRegistry& r = shell->main->registry;
    const auto valueOf = [&r](const char* name) { return r.IsiData(r.indexOf(QString::fromLatin1(name))); };

    // Each clock timer, and one counter timer per counter row, must exist and be enabled once
    // started.
    for (const char* name : {"TimerDate", "TimerTime", "TimerDateTime", "PollData4", "PollData5"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(d.timer(QString::fromLatin1(name)));
        EXPECT_TRUE(d.timer(QString::fromLatin1(name))->enabled());
    }

    r.ValuesProduced = false;
    d.timer("PollData4")->fire();
    d.timer("PollData5")->fire();
    EXPECT_FALSE(r.ValuesProduced) << "counters never raise it";
    const int dice = valueOf("Dice").toInt();
    // Dice comes from the range 10 to 90 with 90 itself excluded.
    EXPECT_TRUE(dice >= 10 && dice < 90) << dice;

    d.timer("TimerTime")->fire();
    EXPECT_TRUE(r.ValuesProduced);
    d.timer("TimerDate")->fire();
    d.timer("TimerDateTime")->fire();
    // All three clock kinds read the shell's fixed time. Today is one day before Stamp's date
    // because of its Scaling of "-1".
    EXPECT_EQ(valueOf("Now"), "12:00:00");
    EXPECT_EQ(valueOf("Today"), "2026-12-12");
    EXPECT_EQ(valueOf("Stamp"), "2026-12-13 12:00:00");

    // the watched clock text "12:00:00" is no whole number: the count stays
    d.timer("PollData5")->fire();
    // Ticks keeps its "0" and the failure is logged as EConvertError.
    EXPECT_EQ(valueOf("Ticks"), "0");
    EXPECT_TRUE(logText().contains("Ticks: EConvertError")) << logText().toStdString();

    // while the run is halted (editor open, quit) the counters stand still
    shell->main->state.RuntimeHalted = true;
    const QString before = valueOf("Dice");
    for (int i = 0; i < 20; ++i) d.timer("PollData4")->fire();
    EXPECT_EQ(valueOf("Dice"), before);
}

} // namespace
} // namespace qr::test
