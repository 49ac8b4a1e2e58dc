// Replacing the panel on screen: what is freed, what is built, what runs
// afterwards, and how a switch that cannot finish leaves the screen.
#include "DashboardFixture.h"
#include "common/AppException.h"
#include "dashboard/PanelSwitch.h"

#include <QPointer>
#include <QSqlQuery>

namespace qr::test {
namespace {

class PanelSwitchTest : public DashboardFixture {
protected:
    void SetUp() override
    {
        DashboardFixture::SetUp();
        // Panel 1 gets one label and a grid and no TagEvent row. Panel 2 gets two labels, one
        // bound through '@=Level' to a Float variable, and one TagEvent row. So switching 1 to 2
        // should start the event engine, and switching back should stop it.
        sql("INSERT INTO TagPanel (PanelID, PanelName, MenuLine1, MenuLine2, BackgroundColor) VALUES (1, 'One', 'Main', 'Hall', 255);"
            "INSERT INTO TagPanel (PanelID, PanelName, MenuLine1, MenuLine2, BackgroundColor) VALUES (2, 'Two', 'Process', 'Panel', 65280);"
            "INSERT INTO TagLabel (PanelID, ID, TagCaption, PosX, PosY) VALUES (1, 1, 'on one', 10, 10);"
            "INSERT INTO TagLabel (PanelID, ID, TagCaption, PosX, PosY) VALUES (2, 2, 'on two', 10, 10);"
            "INSERT INTO TagLabel (PanelID, ID, TagCaption, Notes, PosX, PosY) VALUES (2, 3, '0', '@=Level', 10, 40);"
            "INSERT INTO TagGrid (ID, PanelID) VALUES (4, 1);"
            "INSERT INTO TagVariable (Notes, DataDisplay) VALUES ('Level', 'Float');"
            "INSERT INTO TagEvent (PanelID, EventName) VALUES (2, 'E');");
        variable(QStringLiteral("Level"), QStringLiteral("7"));
        // The event timer and the "JSONData4" poll timer both start Running and enabled, so each
        // test can see which of them a switch leaves alone, stops, or marks TearingDown.
        eventTimer = new MarkedTimer(QStringLiteral("VrEvent"), 100, MarkedTimer::Kind::Paced, window.get());
        eventTimer->setTag(tag::Running);
        eventTimer->setEnabled(true);
        poll = new MarkedTimer(QStringLiteral("JSONData4"), 1000, MarkedTimer::Kind::Paced, window.get());
        poll->setTag(tag::Running);
        poll->setEnabled(true);
        // The switch reaches the event engine through host->eventTimer. The poll timer is reached
        // only by name, through the findTimer hook.
        host->eventTimer = eventTimer;
        timer->setEnabled(true);
        // TopBar is registered in the component list without belonging to a panel; every test
        // expects it to outlive each teardown.
        topBar = new QLabel(surface);
        components.add(topBar, QStringLiteral("TopBar"));

        PanelSwitchHooks& h = host->switchHooks;
        // With failCover set, the hook throws before hiding anything, so the screen is still
        // untouched when the switch gives up. Otherwise it hides the panel behind the cover, and
        // uncover undoes exactly that.
        h.coverSnapshot = [this] {
            if (failCover) throw AppException(QStringLiteral("Exception"), QStringLiteral("Cannot Open Panel, Please Try Again.."));
            panel->hide();
            cover->show();
        };
        h.uncover = [this] {
            cover->hide();
            panel->show();
        };
        h.applyBackground = [this](qint64 c) { background = c; };
        // Reads the TagEvent row count for the panel straight from the database, or 0 if the query
        // returns no row. Panel 2 gives 1 and panel 1 gives 0, which the tests compare with
        // EventRowCount.
        h.countEventRows = [this](int id) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("SELECT count(*) FROM TagEvent WHERE PanelID = %1").arg(id));
            return q.next() ? q.value(0).toInt() : 0;
        };
        // Throws only for the id held in failIndexPassOn; its default 0 matches no panel.
        // Otherwise the id is recorded, so indexed lists every panel whose index pass ran.
        h.eventIndexPass = [this](int id) {
            if (failIndexPassOn == id) throw databaseError(QStringLiteral("index pass failed"));
            indexed << id;
        };
        // Only "JSONData4" resolves, to the poll timer; any other name gives nullptr.
        h.findTimer = [this](const QString& name) { return name == QLatin1String("JSONData4") ? poll : nullptr; };
        h.panelMissing = [this](int id) { missing << id; };
        h.switchFailed = [this](const QString& text) { failures << text; };

        // Builds panel 1, shows it uncovered and sets its title, which is the starting state for
        // every test.
        build(1);
        cover->hide();
        panel->show();
        state.CurrentPanelTitle = QStringLiteral("<p>Main<br>Hall</p>");
    }

    // Clears PanelReady and stamps RenderDuration with the monotonic clock before calling
    // GantiPanel, then returns its result. Every test reads false as a switch that did not finish.
    bool switchTo(int id)
    {
        state.RenderDuration = Clock::instance().monotonicMs();
        state.PanelReady = false;
        return GantiPanel(*host, id);
    }

    MarkedTimer* eventTimer = nullptr;
    MarkedTimer* poll = nullptr;
    QLabel* topBar = nullptr;
    // Stays -1 until applyBackground runs, so a test can see whether the hook was called and with
    // which value.
    qint64 background = -1;
    bool failCover = false;
    int failIndexPassOn = 0;
    QList<int> indexed, missing;
    QStringList failures;
};

TEST_F(PanelSwitchTest, SwitchBuildsTheNewPanelAndRestartsRefreshAndEvents)
{
    // A QPointer turns null when its object is deleted, so this proves the old label is freed, not
    // merely hidden.
    QPointer<QObject> oldLabel = component(QStringLiteral("ItemTagLabel1"));
    ASSERT_TRUE(oldLabel);

    ASSERT_TRUE(switchTo(2));

    EXPECT_TRUE(oldLabel.isNull());
    EXPECT_EQ(component(QStringLiteral("ItemTagLabel1")), nullptr);
    ASSERT_NE(widget<QLabel>(QStringLiteral("ItemTagLabel2")), nullptr);
    EXPECT_EQ(component(QStringLiteral("TopBar")), topBar); // never freed
    EXPECT_EQ(state.CurrentPanelID, 2);
    EXPECT_EQ(state.CurrentPanelTitle, QStringLiteral("<p>Process<br>Panel</p>"));
    EXPECT_EQ(background, 65280);
    EXPECT_EQ(state.PanelBusy, 0);
    EXPECT_TRUE(state.PanelReady);
    // One TagEvent row on panel 2 gives EventRowCount 1 and a single index pass, and the event
    // timer stays Running.
    EXPECT_EQ(state.EventRowCount, 1);
    EXPECT_EQ(indexed, QList<int>{2});
    EXPECT_EQ(timer->tag(), tag::Running);
    EXPECT_TRUE(timer->enabled());
    EXPECT_EQ(eventTimer->tag(), tag::Running);
    // the old panel's poll timer stops itself at its next tick
    EXPECT_EQ(poll->tag(), tag::TearingDown);
    EXPECT_TRUE(poll->enabled());
    // the refresh ran once: the dashboard is shown, the bound label filled
    EXPECT_FALSE(panel->isHidden());
    EXPECT_TRUE(cover->isHidden());
    // Only label 3 carries '@=Level', so the new panel has exactly one binding.
    ASSERT_EQ(host->bindings.size(), 1u);
    EXPECT_EQ(host->bindings[0].ValueIndex, registry.indexOf(QStringLiteral("Level")));
}

// After 1 to 2 to 1, the second switch finds no event rows: the event timer ends Stopped and
// indexed still holds only 2, so the index pass ran just once.
TEST_F(PanelSwitchTest, PanelWithoutEventsLeavesTheEventEngineStopped)
{
    ASSERT_TRUE(switchTo(2));
    ASSERT_TRUE(switchTo(1));
    EXPECT_EQ(state.EventRowCount, 0);
    EXPECT_EQ(eventTimer->tag(), tag::Stopped);
    EXPECT_EQ(indexed, QList<int>{2});
    EXPECT_NE(component(QStringLiteral("ItemTagLabel1")), nullptr);
    EXPECT_EQ(component(QStringLiteral("TopBar")), topBar);
}

TEST_F(PanelSwitchTest, MissingPanelChangesNothing)
{
    QPointer<QObject> oldLabel = component(QStringLiteral("ItemTagLabel1"));
    // No TagPanel row has id 42: the id reaches panelMissing, GantiPanel returns false, and the
    // old panel, its timers and the busy and ready flags are as before.
    EXPECT_FALSE(switchTo(42));
    EXPECT_EQ(missing, QList<int>{42});
    EXPECT_FALSE(oldLabel.isNull());
    EXPECT_EQ(state.CurrentPanelID, 1);
    EXPECT_EQ(state.PanelBusy, 0);
    EXPECT_TRUE(state.PanelReady);
    EXPECT_EQ(timer->tag(), tag::Running);
    EXPECT_EQ(eventTimer->tag(), tag::Running);
    EXPECT_EQ(poll->tag(), tag::Running);
    EXPECT_TRUE(cover->isHidden());
}

TEST_F(PanelSwitchTest, FailedSnapshotKeepsTheOldPanelRunning)
{
    failCover = true;
    QPointer<QObject> oldLabel = component(QStringLiteral("ItemTagLabel1"));
    EXPECT_FALSE(switchTo(2));
    // The reported text joins the target's PanelName "Two" with the AppException message thrown by
    // the cover hook.
    EXPECT_EQ(failures, QStringList{QStringLiteral("Panel \"Two\" Could Not Be Opened: Cannot Open Panel, Please Try Again..")});
    EXPECT_FALSE(oldLabel.isNull());
    EXPECT_EQ(state.CurrentPanelID, 1);
    EXPECT_EQ(state.PanelBusy, 0);
    EXPECT_TRUE(state.PanelReady);
    EXPECT_EQ(timer->tag(), tag::Running);
    EXPECT_TRUE(timer->enabled());
    EXPECT_EQ(eventTimer->tag(), tag::Running);
    EXPECT_TRUE(eventTimer->enabled());
    EXPECT_EQ(poll->tag(), tag::Running);
    EXPECT_FALSE(panel->isHidden());
    EXPECT_TRUE(cover->isHidden());
}

TEST_F(PanelSwitchTest, FailureAfterTheTeardownPutsThePreviousPanelBack)
{
    failIndexPassOn = 2;
    // The index pass throws after panel 1 was already torn down. The checks below show panel 1
    // rebuilt: its title, background 255 and label 1 are back, label 2 is absent, and refresh is
    // running and uncovered.
    EXPECT_FALSE(switchTo(2));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains(QStringLiteral("index pass failed")));
    EXPECT_EQ(state.CurrentPanelID, 1);
    EXPECT_EQ(state.CurrentPanelTitle, QStringLiteral("<p>Main<br>Hall</p>"));
    EXPECT_NE(component(QStringLiteral("ItemTagLabel1")), nullptr);
    EXPECT_EQ(component(QStringLiteral("ItemTagLabel2")), nullptr);
    EXPECT_EQ(background, 255);
    EXPECT_EQ(state.PanelBusy, 0);
    EXPECT_TRUE(state.PanelReady);
    EXPECT_EQ(timer->tag(), tag::Running);
    EXPECT_TRUE(timer->enabled());
    EXPECT_FALSE(panel->isHidden());
    EXPECT_TRUE(cover->isHidden());
}

TEST_F(PanelSwitchTest, EditorTeardownFreesWidgetsAndStopsPollTimers)
{
    // With false, panel widgets and bindings are freed, the dashboard is hidden, and the poll
    // timer is marked TearingDown and disabled. A switch instead leaves poll enabled, as the first
    // test shows.
    ReCleanDashboard(*host, false);
    EXPECT_EQ(component(QStringLiteral("ItemTagLabel1")), nullptr);
    EXPECT_EQ(component(QStringLiteral("TopBar")), topBar);
    EXPECT_TRUE(host->bindings.empty());
    EXPECT_EQ(poll->tag(), tag::TearingDown);
    EXPECT_FALSE(poll->enabled());
    EXPECT_TRUE(panel->isHidden());

    // the whole-screen form frees nothing
    build(1);
    ReCleanDashboard(*host, true);
    EXPECT_NE(component(QStringLiteral("ItemTagLabel1")), nullptr);
}

} // namespace
} // namespace qr::test
