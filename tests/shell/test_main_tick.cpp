// The main tick on a started shell: the menu buttons' panel switch, the gate
// and the order in which the deferred requests are served.
#include "ShellFixture.h"
#include "dashboard/PanelHost.h"
#include "platform/ConfigWriteQueue.h"
#include "shell/ActionWiring.h"
#include "shell/MainTick.h"
#include "shell/MenuButtons.h"
#include "shell/OperatorInputs.h"
#include "platform/PasswordHash.h"
#include "platform/StoredHashes.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTest>

namespace qr::test {
namespace {

// MainTickTest builds a started shell over three seeded panels and drives the main tick by hand,
// one pass per call, so every test decides exactly when deferred requests are served.
class MainTickTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        // Panel 1 is the landing panel with one label; panel 2 holds an output item for the
        // variable 'Level' and one event whose condition row starts with NodeID 77, so switching
        // to panel 2 must rewrite that NodeID and reset EventAction; panel 3 has no items and no
        // events.
        sql("INSERT INTO TagPanel (PanelID, PanelName, MenuLine1, MenuLine2, LandingPanel, BackgroundColor) VALUES (1, 'Home', 'Home', '', 1, 255);"
            "INSERT INTO TagPanel (PanelID, PanelName, MenuLine1, MenuLine2, BackgroundColor) VALUES (2, 'Process', 'Process', 'Panel', 65280);"
            "INSERT INTO TagPanel (PanelID, PanelName, MenuLine1, MenuLine2) VALUES (3, 'Utilities', 'Utilities', 'Panel');"
            "INSERT INTO TagVariable (ID, Notes, DataType, DataDisplay, Scaling, DefaultData) VALUES (1, 'Level', 'Program Variables', 'Float', '', '5');"
            "INSERT INTO TagLabel (PanelID, ID, TagCaption, PosX, PosY) VALUES (1, 1, 'Home label', 10, 10);"
            "INSERT INTO TagItem (PanelID, ID, Notes, DataDisplay, EnableOutput, PosX, PosY) VALUES (2, 5, 'Level', 'Float', 1, 20, 20);"
            "INSERT INTO TagEvent (PanelID, EventID, EventName, EventAction) VALUES (2, 1, 'High', 1);"
            "INSERT INTO TagCondition (EventID, ID, NodeID) VALUES (1, 5, 77);");
    }

    void run()
    {
        makeShell();
        // Comparing the result of start() with the number of startup steps requires every step to
        // finish; a failure at any step stops the test and prints the shell's last error text.
        ASSERT_EQ(start(), int(Startup(*shell).steps().size())) << shell->lastErrorText.toStdString();
    }

    MainWindow& w() { return *shell->main; }
    // TimeEventTimer is called directly rather than through the timer, so nothing is served
    // between two tick() calls.
    void tick() { TimeEventTimer(*shell); }

    // Enabled state of every data-module timer the switch must not touch.
    QStringList acquisitionState()
    {
        // Each entry reads objectName=enabled/tag, so one list comparison before and after a
        // switch catches a change to either value of any timer.
        QStringList out;
        ComponentList& list = shell->data->components;
        for (int i = 0; i < list.count(); ++i) {
            auto* t = qobject_cast<MarkedTimer*>(list.at(i));
            // qobject_cast gives null for components that are not MarkedTimer, so only timers are
            // listed; TimerShowVal and VrEvent are left out because a switch stops and restarts
            // them.
            if (!t || t == shell->data->TimerShowVal || t == shell->data->VrEvent) continue;
            out << t->objectName() + QLatin1Char('=') + QString::number(t->enabled()) + QLatin1Char('/') + QString::number(t->tag());
        }
        return out;
    }
};

// A menu click only raises PanelSwitchRequest, and the next tick does the switch: panel 2's
// components replace panel 1's, the title is built from MenuLine1 and MenuLine2, the pressed
// button takes the active style, and the new event rows are rewritten.
TEST_F(MainTickTest, MenuButtonSwitchesPanelThroughTheTick)
{
    run();
    ASSERT_EQ(w().state.CurrentPanelID, 1);
    // The button's tag holds the panel ID it opens; Menu[1] carries 2.
    ASSERT_EQ(ComponentList::tagOf(w().Menu[1]), 2);
    // A QPointer becomes null when its object is deleted, which is how the test sees that the old
    // panel's label was destroyed.
    QPointer<QObject> homeLabel = w().components.find(QStringLiteral("ItemTagLabel1"));
    ASSERT_TRUE(homeLabel);
    const QStringList acquisition = acquisitionState();
    const int values = w().registry.CurrentValues.count();
    const int level = w().registry.indexOf(QStringLiteral("Level"));
    ASSERT_GE(level, 0);
    // VrEvent is stopped before the click, so finding it Running afterwards shows that the switch
    // restarted it rather than leaving it untouched.
    shell->data->VrEvent->setTag(tag::Stopped);

    w().Menu[1]->click();
    EXPECT_TRUE(w().state.requests.PanelSwitchRequest);
    EXPECT_EQ(w().state.CurrentPanelID, 1) << "the click only raises the request";
    tick();

    EXPECT_FALSE(w().state.requests.PanelSwitchRequest);
    EXPECT_EQ(w().state.CurrentPanelID, 2);
    EXPECT_EQ(w().state.CurrentPanelTitle, QStringLiteral("<p>Process<br>Panel</p>"));
    EXPECT_TRUE(homeLabel.isNull());
    EXPECT_NE(w().components.find(QStringLiteral("ItemTagData5")), nullptr);
    EXPECT_TRUE(w().Menu[1]->styleSheet().contains(QStringLiteral("#E3F4F4")));
    EXPECT_TRUE(w().Menu[0]->styleSheet().contains(QStringLiteral("#DDD9DA")));
    // the event rows of the new panel carry fresh indexes (stored off the main thread)
    ASSERT_TRUE(sharedEventParts(w()).rowWrites);
    // The row writes run off the main thread, so the test waits up to 10 s before reading
    // TagCondition; without the wait the SELECT could still return the old NodeID of 77.
    EXPECT_TRUE(sharedEventParts(w()).rowWrites->waitWritten(10000));
    // The condition now points to the registry index of 'Level', which was looked up before the
    // switch.
    EXPECT_EQ(value("SELECT NodeID FROM TagCondition").toInt(), level);
    EXPECT_EQ(value("SELECT EventAction FROM TagEvent").toInt(), 0);
    EXPECT_EQ(w().state.EventRowCount, 1);
    EXPECT_EQ(shell->data->VrEvent->tag(), tag::Running);
    EXPECT_TRUE(shell->data->VrEvent->enabled());
    EXPECT_EQ(shell->data->TimerShowVal->tag(), tag::Running);
    EXPECT_TRUE(shell->data->TimerShowVal->enabled());
    EXPECT_EQ(w().state.PanelBusy, 0);
    EXPECT_TRUE(w().state.PanelReady);
    EXPECT_FALSE(w().DashboardPanel->isHidden());
    EXPECT_TRUE(w().ImgShoot->isHidden());
    // registry and acquisition untouched
    EXPECT_EQ(w().registry.CurrentValues.count(), values);
    EXPECT_EQ(acquisitionState(), acquisition);

    // the button of the panel on screen only closes the side menu
    w().Menu[1]->click();
    // The pointer is taken before the tick, so a rebuild would turn it null.
    QPointer<QObject> item = w().components.find(QStringLiteral("ItemTagData5"));
    tick();
    EXPECT_FALSE(w().state.requests.PanelSwitchRequest);
    EXPECT_FALSE(item.isNull()) << "no rebuild";
}

// Tag 42 names no TagPanel row. The tick keeps panel 1, its label and the Home button's active
// style, and shows a single warning notice that begins with the panel number, and the gate and
// display timer come out as they went in.
TEST_F(MainTickTest, SwitchToAMissingPanelChangesNothingAndSaysSo)
{
    run();
    QPointer<QObject> homeLabel = w().components.find(QStringLiteral("ItemTagLabel1"));
    // The tag is changed after startup, so only the tick's own lookup can find out that the panel
    // is missing.
    ComponentList::setTag(w().Menu[2], 42); // its row was deleted meanwhile
    w().Menu[2]->click();
    tick();
    EXPECT_EQ(w().state.CurrentPanelID, 1);
    EXPECT_FALSE(homeLabel.isNull());
    EXPECT_TRUE(w().Menu[0]->styleSheet().contains(QStringLiteral("#E3F4F4")));
    EXPECT_FALSE(w().Menu[2]->styleSheet().contains(QStringLiteral("#E3F4F4")));
    ASSERT_EQ(notices->shown.size(), 1);
    EXPECT_TRUE(notices->shown[0].startsWith(QStringLiteral("WARNING|Panel 42 ")));
    EXPECT_EQ(w().state.PanelBusy, 0);
    EXPECT_TRUE(w().state.PanelReady);
    EXPECT_EQ(shell->data->TimerShowVal->tag(), tag::Running);
}

// Renaming TagCondition makes the event index pass of the new panel fail partway through; the old
// panel, timers, gate flags and button style must all come back, and an error box is shown.
TEST_F(MainTickTest, FailureInsideTheSwitchRestoresScreenAndTimers)
{
    run();
    // the event index pass of the new panel fails
    sql("ALTER TABLE TagCondition RENAME TO TagConditionGone;");
    w().Menu[1]->click();
    tick();
    EXPECT_EQ(w().state.CurrentPanelID, 1);
    EXPECT_NE(w().components.find(QStringLiteral("ItemTagLabel1")), nullptr);
    EXPECT_EQ(w().components.find(QStringLiteral("ItemTagData5")), nullptr);
    // dialogs records every box in order, so back() is the one raised by the failed switch.
    ASSERT_FALSE(dialogs->shown.empty());
    EXPECT_EQ(dialogs->shown.back().kind, BoxKind::Error);
    EXPECT_EQ(w().state.PanelBusy, 0);
    EXPECT_TRUE(w().state.PanelReady);
    EXPECT_EQ(shell->data->TimerShowVal->tag(), tag::Running);
    EXPECT_TRUE(shell->data->TimerShowVal->enabled());
    EXPECT_FALSE(w().DashboardPanel->isHidden());
    EXPECT_TRUE(w().ImgShoot->isHidden());
    EXPECT_TRUE(w().Menu[0]->styleSheet().contains(QStringLiteral("#E3F4F4")));
    // and the program goes on: the next request is served
    sql("ALTER TABLE TagConditionGone RENAME TO TagCondition;");
    // A second switch after the table is restored proves the failure left no flag closed that
    // would block later requests.
    w().Menu[1]->click();
    tick();
    EXPECT_EQ(w().state.CurrentPanelID, 2);
}

// Three conditions each hold a pending switch: PanelBusy non-zero, RuntimeHalted, and an editor
// panel with a non-zero fixed width. While a condition is set, a click and a tick leave the
// request raised; clearing it and ticking once serves the request.
TEST_F(MainTickTest, GateHoldsRequestsUntilItOpens)
{
    run();
    struct Gate {
        const char* name;
        std::function<void(MainWindow&, bool)> set;
    };
    const Gate gates[] = {
        {"PanelBusy", [](MainWindow& m, bool on) { m.state.PanelBusy = on ? 1 : 0; }},
        {"RuntimeHalted", [](MainWindow& m, bool on) { m.state.RuntimeHalted = on; }},
        {"editor open", [](MainWindow& m, bool on) { m.Notebook1->setFixedWidth(on ? 352 : 0); }},
    };
    int target = 2;
    for (const Gate& g : gates) {
        SCOPED_TRACE(g.name);
        g.set(w(), true);
        w().Menu[target - 1]->click();
        tick();
        EXPECT_TRUE(w().state.requests.PanelSwitchRequest);
        EXPECT_NE(w().state.CurrentPanelID, target);
        g.set(w(), false);
        tick();
        EXPECT_FALSE(w().state.requests.PanelSwitchRequest);
        EXPECT_EQ(w().state.CurrentPanelID, target);
        // The target alternates 2, 3, 2, so each pass asks for a panel other than the one on
        // screen; clicking the current panel's button would only close the menu and raise no
        // request to hold.
        target = target == 2 ? 3 : 2;
    }
}

// Four requests are raised together: pop-up, info box, a panel switch from Menu[1] and the menu
// toggle from Button2. Each tick serves one, in the order menu toggle, switch, info window,
// pop-up, and a fifth tick serves nothing.
TEST_F(MainTickTest, RequestsAreServedOnePerTickInTableOrder)
{
    run();
    QStringList served;
    // The window callbacks are replaced by recorders, so served lists what was opened and in which
    // order.
    shell->windows.showPanelInfo = [&](const PanelInfoText& info) { served << "info " + info.mNamePanel + " " + info.mTotalText; };
    shell->windows.showPopUpPanel = [&](const PopUpRequestGeometry& g, bool centred) {
        served << QStringLiteral("popup %1 %2").arg(g.IDPanel).arg(centred);
    };
    shell->windows.showChartWindow = [&] { served << "chart"; };
    w().PanelMenu->show();

    DeferredRequests& r = w().state.requests;
    // Fields are panel ID, height, width, then two more; the pop-up comes out centred with the
    // fourth field at 0, as the expected "popup 3 1" shows.
    shell->PopUpRequestGeometry_ = {3, 200, 300, 0, 0};
    r.PopUpRequest = true;
    r.InfoBoxRequest = true;
    w().Menu[1]->click();
    w().Button2->click();

    tick(); // the side menu first
    EXPECT_FALSE(r.MenuToggleRequest);
    EXPECT_TRUE(w().PanelMenu->isHidden());
    EXPECT_TRUE(r.PanelSwitchRequest);
    EXPECT_EQ(w().state.CurrentPanelID, 1);
    tick(); // then the switch
    EXPECT_EQ(w().state.CurrentPanelID, 2);
    EXPECT_TRUE(served.isEmpty());
    tick(); // the information window
    // Opening the info window sets PanelTime's tag to 1; the next InfoBoxRequest sees that tag,
    // closes the window and sets the tag back to 0.
    EXPECT_EQ(served, QStringList{"info Process 0 Text Label."});
    EXPECT_EQ(ComponentList::tagOf(w().PanelTime), 1);
    tick(); // the pop-up panel, centred
    EXPECT_EQ(served.last(), "popup 3 1");
    // NextPopUpPanel keeps the ID of the pop-up panel that was served.
    EXPECT_EQ(w().state.NextPopUpPanel, 3);
    tick(); // nothing left
    EXPECT_EQ(served.size(), 2);

    // a second click on the clock closes the information window
    bool closed = false;
    shell->windows.closePanelInfo = [&] { closed = true; };
    r.InfoBoxRequest = true;
    tick();
    EXPECT_TRUE(closed);
    EXPECT_EQ(ComponentList::tagOf(w().PanelTime), 0);
}

TEST_F(MainTickTest, PopUpRequestsChooseTheirWindow)
{
    // Both panels are web panels. Only the exactly lower-case name opens the chart window; the
    // other goes through showPopUpPanel with its own geometry, and ID 99, which has no row, opens
    // nothing.
    sql("INSERT INTO TagPanel (PanelID, PanelName, WebPanel) VALUES (10, 'trend chart', 1);"
        "INSERT INTO TagPanel (PanelID, PanelName, WebPanel) VALUES (11, 'Trend Chart', 1);");
    run();
    QStringList served;
    shell->windows.showPopUpPanel = [&](const PopUpRequestGeometry& g, bool centred) {
        served << QStringLiteral("popup %1 %2 %3x%4").arg(g.IDPanel).arg(centred).arg(g.PanelWidth).arg(g.PanelHeight);
    };
    shell->windows.showChartWindow = [&] { served << "chart"; };
    for (const PopUpRequestGeometry& g : {PopUpRequestGeometry{10, 1, 1, 0, 0}, PopUpRequestGeometry{11, 120, 240, 5, 0},
                                          PopUpRequestGeometry{99, 1, 1, 0, 0}}) {
        shell->PopUpRequestGeometry_ = g;
        w().state.requests.PopUpRequest = true;
        tick();
        // The request is cleared even when nothing opens, so a missing panel is not retried on
        // every tick.
        EXPECT_FALSE(w().state.requests.PopUpRequest);
    }
    // "chart" only in lower case; a panel that no longer exists opens nothing
    EXPECT_EQ(served, (QStringList{"chart", "popup 11 0 240x120"}));
}

// When Button2 carries the about caption, the click and tick open the about box once and leave the
// side menu as it was instead of toggling it.
TEST_F(MainTickTest, AboutBoxWhenTheBottomButtonSaysSo)
{
    run();
    int about = 0;
    shell->windows.showAboutBox = [&] { ++about; };
    w().Button2->setText(QStringLiteral("About TALVO"));
    const bool menuShown = !w().PanelMenu->isHidden();
    w().Button2->click();
    tick();
    EXPECT_EQ(about, 1);
    EXPECT_EQ(!w().PanelMenu->isHidden(), menuShown);
}

// Panel 5, with URL '*', becomes the start panel, and startup raises StartupLoginRequest against a
// user whose stored password is still plain text.
class StartupLoginTest : public MainTickTest {
protected:
    void SetUp() override
    {
        MainTickTest::SetUp();
        sql("INSERT INTO TagPanel (PanelID, PanelName, MenuLine1, URL) VALUES (5, 'Login', 'Login', '*');"
            "INSERT INTO TagUser (UserName, UserPassword) VALUES ('Ana', 'Secret');");
    }
    // A nullopt answer stands for a cancelled login dialog.
    std::optional<LoginAnswer> answer;
    int asked = 0;
    void runWithLogin()
    {
        run();
        // askLogin is replaced after startup, so only dialogs raised by ticks are counted; the
        // check inside confirms the tick timer is off while the dialog is shown, so no tick can
        // run during it.
        shell->windows.askLogin = [this] {
            ++asked;
            EXPECT_FALSE(w().TimeEvent->enabled()) << "the tick is off while the dialog is shown";
            return answer;
        };
    }
};

TEST_F(StartupLoginTest, RightLoginShowsTheLandingPanelAndSetsTheOperator)
{
    runWithLogin();
    ASSERT_EQ(w().state.CurrentPanelID, 5);
    ASSERT_TRUE(w().state.requests.StartupLoginRequest);
    // The user name is typed in a different case from the stored row and still matches; the
    // operator is then saved with the stored spelling.
    answer = LoginAnswer{"ana", "Secret"};
    tick();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(programEnded);
    EXPECT_EQ(w().state.OperatorName, QStringLiteral("Ana"));
    const int op = w().registry.indexOf(QStringLiteral("TALVO_Quantrove_Operator"));
    ASSERT_GE(op, 0);
    EXPECT_EQ(w().registry.IsiData(op), QStringLiteral("Ana"));
    EXPECT_EQ(w().state.CurrentPanelID, 1);
    EXPECT_TRUE(w().TimeEvent->enabled());
    // the plain stored password is now a hash
    EXPECT_TRUE(PasswordHash::isHash(value("SELECT UserPassword FROM TagUser").toString()));
    // The request is cleared on success, so the next tick asks nothing.
    tick();
    EXPECT_EQ(asked, 1) << "asked once";
}

// The password comparison is case-sensitive, and both a wrong password and an unknown user give
// the logon error box; cancelling shows no box. Every case ends the program and leaves the
// operator as "anonymous".
TEST_F(StartupLoginTest, WrongOrCancelledLoginEndsTheProgram)
{
    struct Case {
        const char* name;
        std::optional<LoginAnswer> answer;
        bool errorBox;
    };
    const Case cases[] = {
        {"password differs in case", LoginAnswer{"Ana", "secret"}, true},
        {"unknown user", LoginAnswer{"Bob", "Secret"}, true},
        {"cancelled", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from nothing: the shell is destroyed and the dashboard connection
        // closed, so runWithLogin opens the database and raises the login again.
        shell.reset();
        ConfigDatabase::close(DashboardConnection);
        dialogs->shown.clear();
        programEnded = false;
        runWithLogin();
        answer = c.answer;
        tick();
        EXPECT_TRUE(programEnded);
        EXPECT_EQ(w().state.OperatorName, QStringLiteral("anonymous"));
        EXPECT_EQ(dialogs->showed(QStringLiteral("You entered incoorect logon information.\n\rCheck your user name\n\nthen type your password again.")),
                  c.errorBox);
    }
}

TEST_F(StartupLoginTest, LoginWaitsForTheStartPanel)
{
    runWithLogin();
    // With PanelReady false the login request waits: no dialog is shown and the request stays
    // raised.
    w().state.PanelReady = false;
    tick();
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(w().state.requests.StartupLoginRequest);
}

class LinkLoginTest : public MainTickTest {
protected:
    void SetUp() override
    {
        MainTickTest::SetUp();
        // The users cover a write right, no write right and an empty stored password; the label on
        // panel 1 with Notes '>:', IDPanel 3 and its own size works as a pop-up link to panel 3.
        sql("INSERT INTO TagUser (UserName, UserPassword, CanWrite) VALUES ('Ana', 'Secret', 1);"
            "INSERT INTO TagUser (UserName, UserPassword, CanWrite) VALUES ('Bob', 'pw', 0);"
            "INSERT INTO TagUser (UserName, UserPassword, CanWrite) VALUES ('Eve', '', 1);"
            "INSERT INTO TagLabel (PanelID, ID, TagName, TagCaption, PosX, PosY, Notes, IDPanel, PanelHeight, PanelWidth) "
            "VALUES (1, 2, 'ItemTagLabel2', 'Open', 10, 60, '>:', 3, 200, 300);");
        run();
        shell->windows.askLogin = [this] { return answer; };
    }
    std::optional<LoginAnswer> answer;
};

// The login of a pop-up link while panels are locked: each refusal has its
// own box and changes nothing; a success makes the user the operator.
TEST_F(LinkLoginTest, EachRefusalHasItsBox)
{
    const QString unknown = QStringLiteral("You entered incoorect logon information.\n\rCheck your user name\n\nthen type your password again.");
    const QString wrong = QStringLiteral("Password is incorect.\n\rplease type your password again.");
    const QString noRight = QStringLiteral("Sorry, Your account can not access\n\rto open this form");
    struct Case {
        const char* name;
        std::optional<LoginAnswer> answer;
        QString box; // empty: none
        bool ok;
    } cases[] = {
        {"cancelled", std::nullopt, {}, false},
        {"unknown user", LoginAnswer{"Zed", "Secret"}, unknown, false},
        {"password differs in case", LoginAnswer{"Ana", "secret"}, wrong, false},
        {"empty stored password", LoginAnswer{"Eve", ""}, wrong, false},
        {"no right to open", LoginAnswer{"Bob", "pw"}, noRight, false},
        {"right", LoginAnswer{"ana", "Secret"}, {}, true},
    };
    // linkLogin is called without a tick. Unknown users and wrong passwords get different boxes,
    // an empty stored password refuses even an empty entry, and an account without the write right
    // gets its own box; only the last case succeeds.
    for (const Case& c : cases) {
        dialogs->shown.clear();
        answer = c.answer;
        EXPECT_EQ(linkLogin(*shell), c.ok) << c.name;
        EXPECT_EQ(dialogs->shown.size(), c.box.isEmpty() ? 0u : 1u) << c.name;
        if (!c.box.isEmpty()) EXPECT_TRUE(dialogs->showed(c.box)) << c.name;
        EXPECT_EQ(w().state.OperatorName, QLatin1String(c.ok ? "Ana" : "anonymous")) << c.name;
    }
    const int op = w().registry.indexOf(QStringLiteral("TALVO_Quantrove_Operator"));
    ASSERT_GE(op, 0);
    // The success comes last, so after the loop both the current and the previous registry value
    // of the operator hold the stored name.
    EXPECT_EQ(w().registry.IsiData(op), QStringLiteral("Ana"));
    EXPECT_EQ(w().registry.PreviousValues.valueAt(op), QStringLiteral("Ana"));
}

// A stored hash whose round count lies outside what the program writes
// matches nothing and costs no check (2^31 - 1 rounds held the window for
// minutes); the file log says so once per row, however often it is tried.
TEST_F(LinkLoginTest, StoredHashesOfRoundsTheProgramNeverWritesMatchNothing)
{
    const QString wrong = QStringLiteral("Password is incorect.\n\rplease type your password again.");
    int outOfRange = 0;
    // Each case stores a hash of the right password under a different round count and tries it
    // twice; outOfRange counts the non-matching cases so far.
    for (const test::StoredRounds& c : test::storedRoundsCases()) {
        SCOPED_TRACE(c.what);
        sql(QStringLiteral("UPDATE TagUser SET UserPassword = '%1' WHERE UserName = 'Ana'").arg(test::storedHashWithRounds("Secret", c.rounds)));
        outOfRange += c.matches ? 0 : 1;
        for (int attempt = 0; attempt < 2; ++attempt) {
            dialogs->shown.clear();
            answer = LoginAnswer{"Ana", "Secret"};
            EXPECT_EQ(linkLogin(*shell), c.matches);
            EXPECT_EQ(dialogs->showed(wrong), !c.matches);
        }
        // The log line count must equal outOfRange after both attempts, which means one line per
        // stored row, not one per try.
        EXPECT_EQ(logText().count("A stored password hash names"), outOfRange) << logText().toStdString();
    }
    EXPECT_TRUE(logText().contains("A stored password hash names 2147483647 rounds, not the 100000 this program writes: "
                                   "it matches no password"));
    // The log must not carry the scheme text of the stored value.
    EXPECT_FALSE(logText().contains("pbkdf2-sha256")) << "the stored text is a secret";
}

// A pop-up link on the main window's dashboard, pressed with the mouse:
// with panels locked the login comes first, then the pop-up window opens.
TEST_F(LinkLoginTest, PopUpLinkOnTheMainWindowAsksTheLoginFirst)
{
    ASSERT_EQ(w().state.CurrentPanelID, 1);
    // Locked panels with EditModbus off are the conditions under which the link asks for a login
    // before opening.
    w().TagInitFlags_.LockPanel = true;
    w().TagInitFlags_.EditModbus = false;
    QStringList opened;
    shell->windows.showPopUpPanel = [&](const PopUpRequestGeometry& g, bool centred) {
        opened << QStringLiteral("%1 %2x%3 %4 operator %5")
                      .arg(g.IDPanel).arg(g.PanelWidth).arg(g.PanelHeight).arg(centred).arg(w().state.OperatorName);
    };
    QWidget* label = w().components.findAs<QWidget>(QStringLiteral("ItemTagLabel2"));
    ASSERT_TRUE(label);
    // The click goes through the real mouse path, and the event loop then runs for 80 ms in 5 ms
    // slices so whatever the click queues, the login and then the pop-up, runs before the checks.
    auto clickAndWait = [&] {
        QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(2, 2));
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 80) QApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    answer = LoginAnswer{"Ana", "wrong"};
    clickAndWait();
    EXPECT_TRUE(opened.isEmpty());
    answer = LoginAnswer{"Ana", "Secret"};
    clickAndWait();
    // The operator already holds the stored name when the pop-up opens, which shows that the login
    // came first; the size 300x200 comes from the label row.
    EXPECT_EQ(opened, QStringList{QStringLiteral("3 300x200 1 operator Ana")});
    EXPECT_EQ(w().state.NextPopUpPanel, 3);
}

// While offline, every tick shows the warning again rather than once; once online, no further
// notice appears.
TEST_F(MainTickTest, OfflineWarningOnEveryTick)
{
    run();
    bool online = false;
    shell->windows.online = [&] { return online; };
    tick();
    tick();
    ASSERT_EQ(notices->shown.size(), 2);
    // the heading is the notice's own centred first line
    EXPECT_EQ(notices->shown[0], QStringLiteral("|<P align=\"center\"><b>WARNING</b></P>\n<br>\n"
                                                "Please Check Your Internet Connection,\n TALVO Quantrove Now Is OFFLINE!"));
    online = true;
    tick();
    EXPECT_EQ(notices->shown.size(), 2);
}

} // namespace
} // namespace qr::test
