// The REST grids of a pop-up window on its own host, against a real HTTP
// server: every answer refills the grid, numbers are shown as sent, a
// fetch-once grid asks once, the main window's closing stops the timers,
// and closing the window while an answer is under way is safe.
#include "RestFixture.h"
#include "dashboard/SecondWindow.h"

namespace qr::test {
namespace {

class RestPopUpTest : public RestFixture {
protected:
    void SetUp() override
    {
        RestFixture::SetUp();
        popUp = std::make_unique<SecondWindow>(*host);
    }
    void TearDown() override
    {
        // The window is freed before the fixture's own teardown, because it was built on the
        // fixture's host and must not outlive it.
        popUp.reset();
        RestFixture::TearDown();
    }

    std::unique_ptr<SecondWindow> popUp;
    // Passed by address to every install, so a test can set it to 1 later, and the pop-up's grids
    // read it at their next firing.
    int mainClosing = 0;

    // The grids go onto the pop-up's host, not the main window's. That is why timers and clients
    // are then looked up on the pop-up by the grid's id.
    rest::RestGrids* open() { return rest::RestGrids::installOnPopUp(*popUp->host, 1, &mainClosing); }
    MarkedTimer* popUpTimer(int id) { return popUp->widget<MarkedTimer>(names::jsonData(id)); }
    rest::RestHttpClient* popUpClient(int id) { return popUp->widget<rest::RestHttpClient>(names::jsonServer(id)); }
    // One poll of one grid: fire its timer, then wait until the answer has been taken and the
    // grids have nothing left under way.
    bool popUpStep(int id, qint64 advanceMs = 100)
    {
        // The clock moves on before the firing, so the interval between polls counts as passed.
        // The fetch-once test passes 0 to show that such a grid does not wait.
        clock.advanceMs(advanceMs);
        popUpTimer(id)->fire();
        rest::RestHttpClient* c = popUpClient(id);
        rest::RestGrids* g = rest::RestGrids::of(*popUp->host);
        // A client below 1 has finished its request. 999 is the value a fetch-once client keeps
        // after its answer, as the second test checks, so both count as done.
        return waitFor([c, g] { return (c->Retries < 1 || c->Retries == 999) && !g->busy(); });
    }
};

TEST_F(RestPopUpTest, EveryAnswerRefillsTheGridWithNumbersAsSent)
{
    routes({{QStringLiteral("*"), answer(json(R"([{"t":21.5}])"))}});
    grid(7, QStringLiteral("data"), QStringLiteral("Interval = 100, SetAsItemTag = 1, VariablePrefix = 'P'"));
    // Column 0 of grid 7 gets a threshold with MinValue '30' and MinColor 255. The checks below
    // find it as TA7_0=30 and as the fill of cell (0, 0).
    sql(QStringLiteral("INSERT INTO TagColumns (ID, Columns, Caption, TextAlign, ColumnAlign, Format, ConditionalFormat, "
                       "MinValue, MinColor, MinFontColor, MaxValue, MaxColor, MaxFontColor) VALUES "
                       "(7, 0, ' Temp ', 'Center', 'Center', '0.00', 1, '30', 255, 0, '', 0, 0)"));
    rest::RestGrids* g = open();
    ASSERT_TRUE(g);
    ASSERT_TRUE(popUpTimer(7) && popUpTimer(7)->enabled()) << "started with the window";
    EXPECT_EQ(timer(7), nullptr) << "nothing on the main window's data module";

    ASSERT_TRUE(popUpStep(7));
    auto* view = popUp->widget<rest::ResultGrid>(names::tableGrid(7));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->parent(), popUp->surface);
    // The result table belongs to the grids' own data module, which is separate from the main
    // window's.
    auto* t = g->dataModule().findAs<rest::ResultTable>(names::resultTable(7));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->text(0, 0), "21.5") << "no numeric Format in a pop-up";
    EXPECT_EQ(view->column(0).title, " Temp ") << "the caption as stored";
    EXPECT_EQ(value(QStringLiteral("P001001")), "21.5");
    EXPECT_EQ(registry.PreviousValues.textAt(registry.indexOf(QStringLiteral("P001001"))), "P001001=0");
    EXPECT_EQ(g->thresholds()[0].textAt(0), "TA7_0=30");
    EXPECT_EQ(registry.ColumnThresholdLists[0].count(), 0) << "the window keeps its own thresholds";
    EXPECT_EQ(view->colours(0, 0, false).fill, 255);

    set(QStringLiteral("P001001"), QStringLiteral("touched"));
    ASSERT_TRUE(popUpStep(7));
    EXPECT_EQ(value(QStringLiteral("P001001")), "21.5") << "an unchanged answer is filled again";
    // Still one record after the second answer: the table is refilled, not appended to.
    EXPECT_EQ(t->recordCount(), 1);
}

TEST_F(RestPopUpTest, FetchOnceAsksOnceAndTheMainWindowsClosingStopsPolling)
{
    routes({{QStringLiteral("*"), answer(json(R"([{"v":1}])"))}});
    grid(1, QStringLiteral("once"), QStringLiteral("RestTimeOut = 60000"));
    grid(2, QStringLiteral("poll"), QStringLiteral("Interval = 100"));
    // the requests of one grid: the polling grid's timer runs on its own as
    // well, and on a loaded machine it asks while the steps below wait
    const auto asked = [this](const QString& api) {
        const QList<HttpRequest> all = server().requests();
        return std::count_if(all.begin(), all.end(), [&](const HttpRequest& r) { return r.path.contains(api); });
    };
    open();
    ASSERT_TRUE(popUpStep(1));
    ASSERT_TRUE(popUpStep(1, 0)) << "a fetch-once grid is not spaced by its time-out";
    EXPECT_EQ(popUpClient(1)->Retries, 999);
    EXPECT_FALSE(popUpTimer(1)->enabled()) << "stopped after the answer";
    EXPECT_EQ(asked(QStringLiteral("once")), 1);

    ASSERT_TRUE(popUpStep(2));
    const auto polls = asked(QStringLiteral("poll"));
    // Once this is set, the next firing stops the polling grid's timer and sends no request, so
    // the count of "poll" requests stays where it was.
    mainClosing = 1;
    popUpTimer(2)->fire();
    EXPECT_FALSE(popUpTimer(2)->enabled());
    EXPECT_EQ(asked(QStringLiteral("poll")), polls);
    EXPECT_EQ(asked(QStringLiteral("once")), 1);
}

TEST_F(RestPopUpTest, ClosingWhileAnAnswerIsUnderWayIsSafe)
{
    QJsonObject slow = answer(json(R"([{"v":5}])"));
    // The server holds the answer for half a second, which leaves time to close the window while
    // the request is open.
    slow.insert(QStringLiteral("delay"), 0.5);
    routes({{QStringLiteral("*"), slow}});
    grid(1, QStringLiteral("slow"), QStringLiteral("SetAsItemTag = 1, VariablePrefix = 'S'"));

    // The first pass takes the grids off the window before freeing it. The second frees the window
    // with its grids still installed.
    for (const bool uninstallFirst : {true, false}) {
        SCOPED_TRACE(uninstallFirst ? "uninstalled, then closed" : "window freed with its grids");
        server().clearRequests();
        open();
        popUpTimer(1)->fire();
        // Waiting until the server has seen the request makes sure the answer is still under way
        // when the window goes.
        ASSERT_TRUE(waitFor([this] { return server().requests().size() == 1; }));
        if (uninstallFirst) {
            rest::RestGrids::uninstallFromPopUp(*popUp->host);
            EXPECT_EQ(rest::RestGrids::of(*popUp->host), nullptr);
        }
        popUp.reset();
        QElapsedTimer wait;
        wait.start();
        // The 800 ms wait is longer than the half-second delay, so any late answer would have come
        // in before the check.
        waitFor([&] { return wait.elapsed() > 800; }, 2000);
        EXPECT_EQ(value(QStringLiteral("S001001")), "<none>") << "no late answer is taken";
        // A new window is made for the next pass and for TearDown.
        popUp = std::make_unique<SecondWindow>(*host);
    }
}

} // namespace
} // namespace qr::test
