// Radio items, toggle switches, labels and pictures flip program variables:
// the present state read from the widget (or the value), the read-only
// markers, the ON/OFF confirmation, and the program write path's targets
// that need no peer (the value lists and the DDE poke).
#include "WritesFixture.h"
#include "dashboard/WriteDialogs.h"

#include <gtest/gtest.h>

namespace qr::test {
namespace {

// Items made with this source kind go the program write path, which needs no peer; only Valve in
// the confirmation test uses another kind.
const QString Program = QStringLiteral("Program Variables");

class ToggleWritesTest : public WritesFixture {};

TEST_F(ToggleWritesTest, RadioItemsAndSwitchesWriteTheOppositeOfWhatTheyShow)
{
    item(1, QStringLiteral("Pump"), Program);
    variable(QStringLiteral("Pump"), QStringLiteral("1"));
    build();
    pass();
    press(radio(1));
    EXPECT_EQ(value(QStringLiteral("Pump")), QStringLiteral("0")) << "a radio item in the on colour writes 0";
    EXPECT_EQ(registry.IsiLama(registry.indexOf(QStringLiteral("Pump"))), QStringLiteral("1"));
    // pass() refreshes the widgets from the values, so the next press reads the 0 just written and
    // writes 1.
    pass();
    press(radio(1));
    EXPECT_EQ(value(QStringLiteral("Pump")), QStringLiteral("1"));

    set(QStringLiteral("Pump"), QStringLiteral("7")); // any value but 0 puts the switch on
    pass();
    press(toggleSwitch(1));
    EXPECT_EQ(value(QStringLiteral("Pump")), QStringLiteral("0"));
    pass();
    press(toggleSwitch(1));
    EXPECT_EQ(value(QStringLiteral("Pump")), QStringLiteral("1"));
    // No item here is read-only or confirmed, so no box may appear.
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_FALSE(radio(1)->isChecked()) << "the radio item shows its state only in its colour";
}

TEST_F(ToggleWritesTest, ReadOnlyDashboardAndReadOnlyItemsRefuse)
{
    item(1, QStringLiteral("Pump"), Program);
    item(2, QStringLiteral("Valve"), Program, true);
    variable(QStringLiteral("Pump"), QStringLiteral("0"));
    variable(QStringLiteral("Valve"), QStringLiteral("0"));
    build();
    pass();
    // Valve is read-only, so these two presses are refused before editModbus is set.
    press(radio(2));
    press(toggleSwitch(2));
    editModbus = true; // EditModbus
    press(radio(1));
    press(toggleSwitch(1));
    // Two refusals for Valve and two for Pump once the whole dashboard is read-only: four boxes,
    // each with the same text.
    ASSERT_EQ(dialogs->shown.size(), 4u);
    for (const auto& s : dialogs->shown) {
        EXPECT_EQ(s.kind, BoxKind::Information);
        EXPECT_EQ(s.text, QStringLiteral("This Is ReadOnly Data.."));
    }
    EXPECT_EQ(value(QStringLiteral("Pump")), QStringLiteral("0"));
    EXPECT_EQ(value(QStringLiteral("Valve")), QStringLiteral("0"));
}

TEST_F(ToggleWritesTest, ConfirmedWritesAskOnOffFirst)
{
    enableEvent = true; // EnableEvent
    // The last argument is the text the confirmation dialog shows in Label4.
    item(1, QStringLiteral("Pump"), Program, false, {}, QStringLiteral("Main pump"));
    item(2, QStringLiteral("Valve"), QStringLiteral("Holding Register"));
    variable(QStringLiteral("Pump"), QStringLiteral("1"));
    variable(QStringLiteral("Valve"), QStringLiteral("0"));
    build();
    pass();

    QString shownName, shownState, shownNew;
    // onModal must be set before the press, because the dialog runs modally inside it.
    onModal<TForm15>(QStringLiteral("Form15"), [&](TForm15& f) {
        shownName = f.Label4->text();
        shownState = f.CurrentState->text();
        shownNew = f.NewState->text();
        f.CancelButton->click();
    });
    // Pump holds 1, so the dialog offers ON to OFF; Cancel leaves the value at 1.
    press(radio(1));
    EXPECT_EQ(value(QStringLiteral("Pump")), QStringLiteral("1")) << "cancelled: nothing written";
    EXPECT_EQ(shownName, QStringLiteral("Main pump"));
    EXPECT_EQ(shownState, QStringLiteral("ON"));
    EXPECT_EQ(shownNew, QStringLiteral("OFF"));

    QString coilCaption;
    bool canWrite = true;
    // A Holding Register item asks through the coil dialog Form10 instead of Form15.
    onModal<TForm10>(QStringLiteral("Form10"), [&](TForm10& f) {
        coilCaption = f.windowTitle();
        shownState = f.CurrentState->text();
        canWrite = f.WriteButton->isEnabled();
        f.CancelButton->click();
    });
    press(toggleSwitch(2));
    EXPECT_EQ(state.WriteTargetName, QStringLiteral("Valve")) << "the coil dialog writes to the target named";
    EXPECT_EQ(coilCaption, QStringLiteral("Update Item Tag : Boolean"));
    EXPECT_FALSE(canWrite) << "no companion items row: Write stays disabled";
    EXPECT_TRUE(dialogs->shown.empty());

    // Pressing Write at last writes the opposite of the stored 1.
    onModal<TForm15>(QStringLiteral("Form15"), [](TForm15& f) { f.WriteButton->click(); });
    press(toggleSwitch(1));
    EXPECT_EQ(value(QStringLiteral("Pump")), QStringLiteral("0"));
}

TEST_F(ToggleWritesTest, DdeSourcesQueueThePokeAndKeepTheValue)
{
    // The blanks round Excel, Sheet1 and R1C1 are dropped when the source is split into service,
    // topic and item.
    item(1, QStringLiteral("Cell"), Program, false, QStringLiteral("= Excel | Sheet1 ! R1C1 "));
    item(2, QStringLiteral("Half"), Program, false, QStringLiteral("=Excel"));
    variable(QStringLiteral("Cell"), QStringLiteral("0"));
    variable(QStringLiteral("Half"), QStringLiteral("0"));
    build();
    pass();
    // "=Excel" has neither separator, so nothing is queued and Half keeps 0.
    press(toggleSwitch(2));
    EXPECT_FALSE(dde->pendingPoke().waiting()) << "a source without \"|\" and \"!\" is no target";
    EXPECT_EQ(value(QStringLiteral("Half")), QStringLiteral("0"));

    press(toggleSwitch(1));
    const PendingDdePoke& p = dde->pendingPoke();
    EXPECT_EQ(p.Service, QStringLiteral("Excel"));
    EXPECT_EQ(p.Topic, QStringLiteral("Sheet1"));
    EXPECT_EQ(p.Item, QStringLiteral("R1C1"));
    EXPECT_EQ(p.Value, QStringLiteral("1"));
    // The press only queues the poke of 1 (Cell held 0); the variable changes when the DDE item is
    // read back.
    EXPECT_EQ(value(QStringLiteral("Cell")), QStringLiteral("0")) << "the DDE timer reads the item back";
}

TEST_F(ToggleWritesTest, LabelsAndPicturesToggleTheVariableOnThePanelOnScreen)
{
    using P = ToggleWrites::Pressed;
    // stored is set before the toggle, confirm sets enableEvent and expects one Form15 showing
    // OFF, expected is the value afterwards.
    struct Case {
        const char* what;
        P pressed;
        const char* stored;
        bool confirm;
        const char* expected;
    } cases[] = {
        {"label on 7 writes 1", P::Label, "7", false, "1"},
        {"label on 1 writes 0", P::Label, "1", false, "0"},
        {"picture on 7 writes nothing", P::Picture, "7", false, "7"},
        {"picture on 0 writes 1", P::Picture, "0", false, "1"},
        {"confirmed picture on 7 writes 1", P::Picture, "7", true, "1"},
        {"leading blanks read as the number", P::Label, " 1", false, "0"},
        {"no whole number: nothing", P::Label, "1.5", false, "1.5"},
    };
    item(1, QStringLiteral("Pump"), Program);
    item(2, QStringLiteral("Locked"), Program, true);
    // Gone has an item but no variable, so toggling it reports Item Tag Not Found.
    item(3, QStringLiteral("Gone"), Program);
    variable(QStringLiteral("Pump"), QStringLiteral("0"));
    variable(QStringLiteral("Locked"), QStringLiteral("0"));
    // Elsewhere has a variable but no item, so toggling it must leave the value alone.
    variable(QStringLiteral("Elsewhere"), QStringLiteral("0"));
    build();
    for (const Case& c : cases) {
        set(QStringLiteral("Pump"), QString::fromUtf8(c.stored));
        enableEvent = c.confirm;
        // Cleared on each case so the empty check below covers that case only.
        dialogs->shown.clear();
        int asked = 0;
        if (c.confirm)
            onModal<TForm15>(QStringLiteral("Form15"), [&](TForm15& f) {
                ++asked;
                EXPECT_EQ(f.CurrentState->text(), QStringLiteral("OFF")) << c.what;
                f.WriteButton->click();
            });
        // The lowercase name still finds Pump, as each case's expected value shows.
        toggles->toggleVariable(QStringLiteral("pump"), c.pressed);
        EXPECT_EQ(value(QStringLiteral("Pump")), QString::fromUtf8(c.expected)) << c.what;
        EXPECT_EQ(asked, c.confirm ? 1 : 0) << c.what;
        EXPECT_TRUE(dialogs->shown.empty()) << c.what;
    }
    enableEvent = false;
    toggles->toggleVariable(QStringLiteral("Elsewhere"), P::Label);
    EXPECT_EQ(value(QStringLiteral("Elsewhere")), QStringLiteral("0")) << "no item on the panel on screen";
    // A read-only label is refused silently; a read-only picture tells the operator, as the next
    // call checks.
    toggles->toggleVariable(QStringLiteral("Locked"), P::Label);
    EXPECT_TRUE(dialogs->shown.empty()) << "a read-only label says nothing";
    toggles->toggleVariable(QStringLiteral("Locked"), P::Picture);
    EXPECT_TRUE(dialogs->showed(QStringLiteral("This is Read Only")));
    toggles->toggleVariable(QStringLiteral("Gone"), P::Label);
    EXPECT_TRUE(dialogs->showed(QStringLiteral("Item Tag Not Found")));
    EXPECT_EQ(value(QStringLiteral("Locked")), QStringLiteral("0"));
}

} // namespace
} // namespace qr::test
