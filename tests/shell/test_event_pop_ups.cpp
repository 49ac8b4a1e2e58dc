// An event's pop-up link (">:" and a name of the panel's pop-up list) opens
// that pop-up panel through the main tick, at the place its row designs; an
// event's panel link ("@:") whose switch fails tells the operator once, with
// the panel's events running meanwhile.
#include "ShellFixture.h"
#include "common/AppException.h"
#include "dashboard/PanelHost.h"
#include "shell/DataScreen.h"
#include "shell/MainTick.h"
#include "shell/MainWindow.h"

#include <QLabel>

#include <QElapsedTimer>

namespace qr::test {
namespace {

class EventPopUpsTest : public ShellFixture {
public:
    void SetUp() override
    {
        ShellFixture::SetUp();
        sql("INSERT INTO TagPanel (PanelID, PanelName, MenuLine1, MenuLine2, LandingPanel) VALUES (1, 'Home', 'Home', '', 1);"
            "INSERT INTO TagPanel (PanelID, PanelName, MenuLine1, MenuLine2) VALUES (2, 'Pumps', 'Pumps', '');"
            "INSERT INTO TagPanel (PanelID, PanelName, MenuLine1, MenuLine2) VALUES (3, 'Tanks', 'Tanks', '');"
            "INSERT INTO TagVariable (ID, Notes, DataType, DataDisplay, Scaling, DefaultData) VALUES (1, 'Level', 'Program Variables', 'Float', '', '0');"
            "INSERT INTO TagItem (PanelID, ID, TagName, Notes, DataDisplay, PosX, PosY) VALUES (1, 5, 'ItemTagData5', 'Level', 'Float', 20, 20);"
            "INSERT INTO TagPopUp (PanelID, PopUpName, IDPanel, PanelHeight, PanelWidth, PanelLeft, PanelTop) VALUES (1, 'Pumps', 2, 300, 400, 0, 0);"
            "INSERT INTO TagPopUp (PanelID, PopUpName, IDPanel, PanelHeight, PanelWidth, PanelLeft, PanelTop) VALUES (1, 'Tanks', 3, 200, 250, 40, 0);"
            "INSERT INTO TagPopUp (PanelID, PopUpName, IDPanel, PanelHeight, PanelWidth, PanelLeft, PanelTop) VALUES (1, 'Home', 1, 100, 100, 0, 0);"
            "INSERT INTO TagPopUp (PanelID, PopUpName, IDPanel, PanelHeight, PanelWidth, PanelLeft, PanelTop) VALUES (2, 'Elsewhere', 3, 100, 100, 0, 0);");
    }

    // An event of the landing panel that fires once when Level equals level.
    void popUpEvent(int level, const QString& link)
    {
        sql(QStringLiteral("INSERT INTO TagEvent (PanelID, EventID, EventName, RunOnce) VALUES (1, %1, 'e%1', 1);"
                           "INSERT INTO TagCondition (EventID, ID, ConditionSymbol, DataValue, ConditionParameter)"
                           " VALUES (%1, 5, '=', '%1', 'Level = %1');"
                           "INSERT INTO TagAction (EventID, ActionName, ID, NewDataValue) VALUES (%1, 'pop', 5, '%2');")
                .arg(level)
                .arg(link));
    }

    void run()
    {
        makeShell();
        ASSERT_EQ(start(), int(Startup(*shell).steps().size())) << shell->lastErrorText.toStdString();
        // An event's pop-up opens without waiting.
        shell->windows.showPopUpWindow = [this](const PopUpRequestGeometry& g) {
            opened << QStringLiteral("%1 %2x%3 %4").arg(g.IDPanel).arg(g.PanelWidth).arg(g.PanelHeight)
                          .arg(g.centred() ? QStringLiteral("centred") : QStringLiteral("at %1,%2").arg(g.PanelLeft).arg(g.PanelTop));
        };
        shell->windows.showPopUpPanel = [this](const PopUpRequestGeometry&, bool) { opened << QStringLiteral("modal"); };
        shell->main->show();
    }

    // Sets Level and lets the event engine and the main tick run.
    void level(int value)
    {
        MainWindow& w = *shell->main;
        w.registry.store(w.registry.indexOf(QStringLiteral("Level")), QString::number(value));
        for (int i = 0; i < 4; ++i) {
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 120) QApplication::processEvents(QEventLoop::AllEvents, 5);
            TimeEventTimer(*shell);
        }
    }

    QStringList opened;
};

TEST_F(EventPopUpsTest, PopUpLinksOpenTheNamedPopUpOfThePanelOnScreen)
{
    const struct {
        const char* link;
        const char* opened;
    } cases[] = {
        {">:Pumps", "2 400x300 centred"}, // both 0: centred on the main window
        {">:Tanks", "3 250x200 at 40,0"}, // placed at its row's left and top
        {">:Home", ""},                   // the panel on screen
        {">:Elsewhere", ""},              // another panel's pop-up
        {">:Nothing", ""},
    };
    int n = 0;
    for (const auto& c : cases) popUpEvent(++n, QString::fromUtf8(c.link));
    ASSERT_NO_FATAL_FAILURE(run());
    n = 0;
    for (const auto& c : cases) {
        opened.clear();
        level(++n);
        EXPECT_EQ(opened.join(QLatin1Char('|')).toStdString(), c.opened) << c.link;
        EXPECT_FALSE(shell->main->state.requests.PopUpRequest) << c.link;
        EXPECT_EQ(shell->main->state.CurrentPanelID, 1) << c.link;
    }
}

TEST_F(EventPopUpsTest, AnOpenPopUpWindowIsBroughtToTheFrontInstead)
{
    popUpEvent(1, QStringLiteral(">:Pumps"));
    ASSERT_NO_FATAL_FAILURE(run());
    QWidget open;
    open.setObjectName(QStringLiteral("Form18"));
    open.show();
    level(1);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(open.isVisible());
    open.close();
    level(0);
    level(1);
    EXPECT_EQ(opened, QStringList{"2 400x300 centred"});
}

// A panel link of an event whose switch fails leaves the panel on screen
// with its events running: a later event still fires.
TEST_F(EventPopUpsTest, AFailedPanelLinkLeavesTheEventsRunning)
{
    popUpEvent(1, QStringLiteral("@:Pumps"));
    popUpEvent(2, QStringLiteral(">:Tanks"));
    ASSERT_NO_FATAL_FAILURE(run());
    PanelHost* host = PanelHost::of(shell->main.get());
    ASSERT_NE(host, nullptr);
    host->switchHooks.coverSnapshot = [] { throw AppException(QStringLiteral("Exception"), QStringLiteral("Cannot Open Panel")); };
    level(1);
    EXPECT_EQ(shell->main->state.CurrentPanelID, 1);
    EXPECT_EQ(shell->data->VrEvent->tag(), tag::Running);
    level(2);
    EXPECT_EQ(opened, QStringList{"3 250x200 at 40,0"});
}

// The error box waits for the operator as a modal box does: the program's
// timers go on firing in its loop meanwhile (here 400 ms).
class WaitingDialogs : public ScriptedDialogs {
public:
    void message(BoxKind kind, const QString& text) override
    {
        ScriptedDialogs::message(kind, text);
        deepest = std::max(deepest, ++depth);
        if (depth == 1) { // a box opened inside this one is counted, not waited on
            if (whileShown) whileShown();
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 400) QApplication::processEvents(QEventLoop::AllEvents, 5);
            if (afterWaiting) afterWaiting();
        }
        --depth;
    }
    std::function<void()> whileShown, afterWaiting;
    int depth = 0;
    int deepest = 0;
};

// A link to a panel whose switch fails, before the old panel is torn down
// (the cover snapshot) or after (the new panel's build, which puts the old
// panel back and reads its events again), by a RunOnce event and by one that
// runs on every pass. While the error box is up the refresh and the events
// run (another event counts its passes) on the uncovered panel, with the
// ordinary cursor; the box comes once however many passes the link's
// condition holds, also when the condition drops and comes back twice while
// the box waits (a value hovering at its limit), and names the panel.
struct FailedLink {
    bool afterTeardown;
    bool runOnce;
};

class FailedPanelLinkTest : public EventPopUpsTest, public ::testing::WithParamInterface<FailedLink> {};

TEST_P(FailedPanelLinkTest, IsToldOnceWithTheEventsRunning)
{
    const FailedLink c = GetParam();
    auto waiting = std::make_shared<WaitingDialogs>();
    dialogs = waiting;
    Dialogs::install(dialogs);
    popUpEvent(1, QStringLiteral("@:Pumps"));
    sql(QStringLiteral("UPDATE TagEvent SET RunOnce = %1 WHERE EventID = 1;").arg(c.runOnce ? 1 : 0));
    // counts its passes while Level is 1
    sql("INSERT INTO TagVariable (ID, Notes, DataType, DataDisplay, Scaling, DefaultData) VALUES (2, 'Passes', 'Program Variables', 'Float', '', '0');"
        "INSERT INTO TagItem (PanelID, ID, TagName, Notes, DataDisplay, PosX, PosY) VALUES (1, 6, 'ItemTagData6', 'Passes', 'Float', 20, 60);"
        "INSERT INTO TagEvent (PanelID, EventID, EventName, RunOnce) VALUES (1, 9, 'count', 0);"
        "INSERT INTO TagCondition (EventID, ID, ConditionSymbol, DataValue, ConditionParameter) VALUES (9, 5, '=', '1', 'Level = 1');"
        "INSERT INTO TagAction (EventID, ActionName, ID, NewDataValue) VALUES (9, 'count', 6, '=Passes+1');");
    ASSERT_NO_FATAL_FAILURE(run());
    MainWindow& w = *shell->main;
    PanelHost* host = PanelHost::of(&w);
    ASSERT_NE(host, nullptr);
    const auto failure = [] { throw AppException(QStringLiteral("EDatabaseError"), QStringLiteral("Parameter count mismatch")); };
    if (c.afterTeardown) {
        auto count = host->switchHooks.countEventRows;
        host->switchHooks.countEventRows = [count, failure](int panelId) {
            if (panelId == 2) failure();
            return count(panelId);
        };
    } else {
        host->switchHooks.coverSnapshot = failure;
    }
    const auto passes = [&w] { return w.registry.IsiData(w.registry.indexOf(QStringLiteral("Passes"))).toDouble(); };
    double passesAtShow = 0;
    bool runningAtShow = false, uncoveredAtShow = false, busyCursorAtShow = true;
    waiting->whileShown = [&] {
        passesAtShow = passes();
        runningAtShow = shell->data->VrEvent->enabled() && shell->data->VrEvent->tag() == tag::Running
                        && shell->data->TimerShowVal->enabled() && shell->data->TimerShowVal->tag() == tag::Running;
        uncoveredAtShow = !w.ImgShoot->isVisible() && w.DashboardPanel->isVisible();
        busyCursorAtShow = QGuiApplication::overrideCursor() != nullptr;
    };
    const auto hoverWhileShown = [&] {
        for (int i = 0; i < 2; ++i) {
            level(0);
            level(1);
        }
    };
    double passesWhileShown = 0;
    waiting->afterWaiting = [&] { passesWhileShown = passes() - passesAtShow; };

    level(1);
    level(1);
    ASSERT_EQ(waiting->shown.size(), 1u);
    EXPECT_EQ(waiting->deepest, 1);
    EXPECT_EQ(waiting->shown[0].kind, BoxKind::Error);
    EXPECT_EQ(waiting->shown[0].text.toStdString(), "Panel \"Pumps\" Could Not Be Opened: Parameter count mismatch");
    EXPECT_TRUE(runningAtShow);
    EXPECT_TRUE(uncoveredAtShow);
    EXPECT_FALSE(busyCursorAtShow);
    EXPECT_GE(passesWhileShown, 2); // 400 ms of 100 ms passes
    EXPECT_EQ(w.state.CurrentPanelID, 1);

    // a new activation asks again, and is told again
    level(0);
    level(1);
    EXPECT_EQ(waiting->shown.size(), 2u);
    EXPECT_EQ(waiting->deepest, 1);

    // activations while the box waits ask nothing: one box for three
    waiting->shown.clear();
    waiting->whileShown = hoverWhileShown;
    level(0);
    level(1);
    EXPECT_EQ(waiting->shown.size(), 1u);
    EXPECT_EQ(waiting->deepest, 1);
    EXPECT_EQ(w.state.CurrentPanelID, 1);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // once it is answered, the next activation is told again
    waiting->whileShown = nullptr;
    level(0);
    level(1);
    EXPECT_EQ(waiting->shown.size(), 2u);
    EXPECT_EQ(waiting->deepest, 1);
}

// The switch's first read of the panel fails: the box names the panel the
// link named, not its number, and the cause the file gives.
TEST_F(EventPopUpsTest, AFailedFirstReadNamesThePanel)
{
    popUpEvent(1, QStringLiteral("@:Pumps"));
    ASSERT_NO_FATAL_FAILURE(run());
    sql("ALTER TABLE TagPanel DROP COLUMN MenuLine2;");
    level(1);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_TRUE(dialogs->shown[0].text.startsWith(QStringLiteral("Panel \"Pumps\" Could Not Be Opened: no such column: MenuLine2")))
        << dialogs->shown[0].text.toStdString();
    EXPECT_EQ(shell->main->state.CurrentPanelID, 1);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(BeforeAndAfterTheTeardown, FailedPanelLinkTest,
                         ::testing::Values(FailedLink{false, true}, FailedLink{false, false}, FailedLink{true, true},
                                           FailedLink{true, false}),
                         [](const ::testing::TestParamInfo<FailedLink>& info) {
                             return std::string(info.param.afterTeardown ? "AfterTeardown" : "BeforeTeardown")
                                    + (info.param.runOnce ? "RunOnce" : "EveryPass");
                         });

} // namespace
} // namespace qr::test
