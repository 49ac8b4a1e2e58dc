// An event's pop-up link (">:" and a name of the panel's pop-up list) opens
// that pop-up panel through the main tick, at the place its row designs.
#include "ShellFixture.h"
#include "common/AppException.h"
#include "dashboard/PanelHost.h"
#include "shell/DataScreen.h"
#include "shell/MainTick.h"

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

} // namespace
} // namespace qr::test
