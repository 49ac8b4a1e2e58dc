// The pop-up panel window: how it is opened and placed, what it builds of
// its panel, its own refresh beside the main window's, closing, the
// editor's preview and the web-page form.
#include "PopUpFixture.h"
#include "common/AppException.h"
#include "dashboard/RebuildDashboard.h"
#include "dashboard/WidgetLook.h"
#include "dashboard/ChartPrefill.h"
#include "dashboard/ItemRow.h"
#include "peers/Ports.h"
#include "platform/MarkedTimer.h"
#include "widgets/StripChart.h"

#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>

namespace qr::test {
namespace {

using PopUpWindowTest = PopUpFixture;

// Each case opens panel 2 as a modal window with a requested left and top, and checks it from
// inside the modal run, since a modal opening frees the window before it returns.
TEST_F(PopUpWindowTest, ModalOpeningFollowsTheContract)
{
    // With the fixture's 100,100,1000,800 main window, the first case expects the centre (599,
    // 499) minus half of the 400 by 300 pop-up, so (399, 349). Any other pair, even 0,5, is used
    // as given.
    const struct {
        int left, top;
        QPoint at;
    } cases[] = {
        {0, 0, window->geometry().center() - QPoint(200, 150)}, // centred on the main window
        {0, 5, QPoint(0, 5)},                             // only 0,0 centres
        {40, 30, QPoint(40, 30)},
    };
    for (const auto& c : cases) {
        // Cleared for each case because the whole list of calls is compared after every opening.
        calls.clear();
        QStringList seen;
        // Stands in for the modal loop; the opener calls it once the window is built and shown,
        // and it must close the window itself.
        services.runModal = [&](TForm18& f) {
            // The third entry is expected to be 2, so the opener has already set NextPopUpPanel to
            // the opened panel when the modal run starts.
            seen << f.objectName() << QString::number(f.PopUpPanelID) << QString::number(state.NextPopUpPanel);
            EXPECT_TRUE(f.isModal());
            EXPECT_FALSE(f.FreeWhenClosed);
            EXPECT_FALSE(f.LayoutPreview);
            EXPECT_EQ(f.size(), QSize(400, 300)) << "the size is applied after the build";
            EXPECT_EQ(f.pos(), c.at) << c.left << "," << c.top;
            EXPECT_TRUE(f.windowFlags() & Qt::WindowStaysOnTopHint);
            // Closing ends the modal run, after which the opener stops the window's events and
            // frees it.
            f.close();
        };
        // A modal opening never hands its window back, so the result is nullptr whether or not the
        // window was built.
        EXPECT_EQ(openPopUpPanel(services, PopUpOpening{place(2, c.left, c.top), true, false, {}}), nullptr);
        EXPECT_EQ(seen, (QStringList{"Form18", "2", "2"}));
        // Events and REST start before the modal run; events stop only after the window closes.
        EXPECT_EQ(calls, (QStringList{"events 2", "rest 2", "stop events 2"}));
        EXPECT_TRUE(TForm18::openWindows().isEmpty()) << "the opener frees a modal window";
    }
}

// Runs inside the modal hook, so every check sees the built window before it is freed.
TEST_F(PopUpWindowTest, BuildsItsPanelWithItsOwnComponentsAndBindings)
{
    bool checked = false;
    services.runModal = [&](TForm18& f) {
        checked = true;
        auto* box = in<QLineEdit>(f, QStringLiteral("ItemTagData21"));
        auto* radio = in<QRadioButton>(f, QStringLiteral("ItemTagData22"));
        auto* label = in<QLabel>(f, QStringLiteral("ItemTagLabel23"));
        ASSERT_TRUE(box && radio && label);
        EXPECT_EQ(box->window(), &f);
        // The pop-up has its own component list; the main window's list must not gain the pop-up's
        // item names.
        EXPECT_EQ(components.find(QStringLiteral("ItemTagData21")), nullptr) << "nothing lands on the main window";

        const WidgetBindings& b = f.host().bindings;
        // The three bindings are expected in row order: value box 21, radio 22, then label 23.
        ASSERT_EQ(b.size(), 3u);
        EXPECT_EQ(f.components().at(b[0].OutputComponent), box);
        EXPECT_EQ(f.components().at(b[1].OutputComponent), radio);
        EXPECT_EQ(f.components().at(b[2].OutputComponent), label);
        EXPECT_EQ(b[0].ValueIndex, registry.indexOf(QStringLiteral("Level")));
        EXPECT_EQ(b[2].ValueIndex, registry.indexOf(QStringLiteral("Level")));

        // Firing Timer1 by hand runs one refresh pass of this window only.
        EXPECT_TRUE(f.Timer1->enabled());
        EXPECT_FALSE(f.PopUpBusy());
        f.Timer1->fire();
        EXPECT_EQ(box->text(), QStringLiteral("12 "));
        // The label's caption "0.0" from its TagLabel row sets one decimal, so 12 shows as "12.0
        // ".
        EXPECT_EQ(label->text(), QStringLiteral("12.0 ")) << "the caption is the label's number format";
        // 111 and 222 are the TagFontColor and TagBackgroundColor that popUpItem writes, used for
        // the values 0 and 1.
        EXPECT_EQ(colorOf(radio), 111) << "the colour for 0";
        registry.store(registry.indexOf(QStringLiteral("Valve")), QStringLiteral("1"));
        f.Timer1->fire();
        EXPECT_EQ(colorOf(radio), 222) << "the colour for 1";
        f.close();
    };
    // The export title is rebuilt from MenuLine1 and MenuLine2 as "<p>line1<br>line2</p>".
    sql(QStringLiteral("UPDATE TagPanel SET MenuLine1 = 'Tank', MenuLine2 = 'Details' WHERE PanelID = 2;"));
    state.CurrentPanelTitle = QStringLiteral("<p>Main<br>Hall</p>");
    openPopUpPanel(services, PopUpOpening{place(2), true, false, {}});
    EXPECT_TRUE(checked);
    EXPECT_EQ(state.CurrentPanelTitle, QStringLiteral("<p>Tank<br>Details</p>"))
        << "the export title is the pop-up's until the next panel build";
}

// Panel 1 gets its own value box for Level, so the main window and three pop-ups all show one
// variable.
TEST_F(PopUpWindowTest, TwoPopUpsAndTheMainWindowRefreshOnTheirOwn)
{
    valueBox(11, QStringLiteral("Level"), QStringLiteral("Program Variables"), QStringLiteral("0"),
             QStringLiteral("Integer 16-bit (signed)"));
    build(1);
    pass();
    auto* mainBox = widget<QLineEdit>(QStringLiteral("ItemTagData11"));
    ASSERT_TRUE(mainBox);

    // Two windows of one panel and one of another.
    TForm18* a = openWindow(2);
    TForm18* b = openWindow(2, 20, 20);
    TForm18* c = openWindow(3);
    ASSERT_TRUE(a && b && c);
    EXPECT_TRUE(a->isVisible() && !a->isModal() && a->FreeWhenClosed);
    auto* boxA = in<QLineEdit>(*a, QStringLiteral("ItemTagData21"));
    auto* boxB = in<QLineEdit>(*b, QStringLiteral("ItemTagData21"));
    auto* boxC = in<QLineEdit>(*c, QStringLiteral("ItemTagData31"));
    ASSERT_TRUE(boxA && boxB && boxC);
    EXPECT_NE(boxA, boxB);
    // A first pass in each window, so all three boxes show 12 before the value changes.
    for (TForm18* f : {a, b, c}) f->Timer1->fire();

    set(QStringLiteral("Level"), QStringLiteral("7"));
    // Only window a runs a pass, so only boxA picks up 7; b, c and the main box keep the last text
    // they were given.
    a->Timer1->fire();
    EXPECT_EQ(boxA->text(), QStringLiteral("7 "));
    EXPECT_EQ(boxB->text(), QStringLiteral("12 "));
    EXPECT_EQ(boxC->text(), QStringLiteral("12 "));
    EXPECT_EQ(mainBox->text(), QStringLiteral("12 "));

    // Each window's pass waits only for its own busy mark.
    state.PanelBusy = 1;
    a->host().busy = true;
    a->Timer1->fire();
    c->Timer1->fire();
    EXPECT_EQ(boxA->text(), QStringLiteral("7 ")) << "its own pass is still running";
    EXPECT_EQ(boxC->text(), QStringLiteral("7 ")) << "the main window's busy panel does not stop a pop-up";
    a->host().busy = false;
    state.PanelBusy = 0;
    // With the marks cleared, one main pass brings the main box up to 7.
    pass();
    EXPECT_EQ(mainBox->text(), QStringLiteral("7 "));
}

TEST_F(PopUpWindowTest, ClosingStopsTheWindowAndFreesANonModalOne)
{
    // QPointer goes null when the deferred delete runs, which shows whether the window freed
    // itself.
    QPointer<TForm18> a = openWindow(2);
    QPointer<TForm18> b = openWindow(3);
    MarkedTimer* refresh = a->Timer1;
    // Closing disables Timer1 and calls stopEvents at once; the delete waits for freeClosed.
    a->close();
    EXPECT_FALSE(refresh->enabled());
    EXPECT_TRUE(calls.contains(QStringLiteral("stop events 2")));
    freeClosed();
    EXPECT_TRUE(a.isNull()) << "a non-modal window frees itself";
    EXPECT_FALSE(b.isNull());

    // What the editor asks before it opens: every pop-up closed.
    openWindow(2);
    // Closes every open pop-up; b on panel 3 is among them, hence "stop events 3".
    closePopUps();
    freeClosed();
    EXPECT_TRUE(TForm18::openWindows().isEmpty());
    EXPECT_TRUE(calls.contains(QStringLiteral("stop events 3")));
}

TEST_F(PopUpWindowTest, PreviewWritesItsPlaceBackAndRunsNothing)
{
    // The dashboard scroll offset (30, 40) is added to the place written back.
    services.dashboardScroll = [] { return QPoint(30, 40); };
    std::optional<PreviewPlace> written;
    QRect frame;
    // In a preview the window is read-only yet built; the hook moves and resizes it as an editor
    // user would.
    services.runModal = [&](TForm18& f) {
        EXPECT_TRUE(f.LayoutPreview);
        EXPECT_TRUE(f.host().isReadOnly()) << "a preview writes nothing";
        EXPECT_TRUE(in<QLineEdit>(f, QStringLiteral("ItemTagData21"))) << "but it shows the panel";
        f.move(600, 250);
        f.resize(420, 310);
        frame = f.frameGeometry();
        f.close();
    };
    // Here the second flag marks a preview, and the callback receives the place when the window
    // closes.
    openPopUpPanel(services, PopUpOpening{place(2, 500, 200), true, true, [&](const PreviewPlace& p) { written = p; }});
    ASSERT_TRUE(written);
    // Left is the frame's left plus the 30 of horizontal scroll minus EditorShift; top adds the 40
    // of vertical scroll. Width and height come from the client size, 420 by 310, not from the
    // frame.
    EXPECT_EQ(written->PanelLeft, frame.left() + 30 - TForm18::EditorShift);
    EXPECT_EQ(written->PanelTop, frame.top() + 40);
    EXPECT_EQ(written->PanelWidth, 420);
    EXPECT_EQ(written->PanelHeight, 310);
    // Only showRest runs; startEvents, stopEvents and startRest are never called.
    EXPECT_EQ(calls, QStringList{"preview rest 2"}) << "no events start or stop in a preview; its REST grids show unpolled";
}

TEST_F(PopUpWindowTest, AMissingPanelOpensNothingAndABrokenBuildLeavesAWindowThatStillCloses)
{
    // A link or an event naming a panel deleted since: the operator is told,
    // no empty window opens, modal or not, and nothing else is stopped.
    notices->shown.clear();
    // Fails the test if a window for panel 99 ever reaches the modal run.
    services.runModal = [](TForm18&) { ADD_FAILURE() << "no window for a missing panel"; };
    EXPECT_EQ(openWindow(99), nullptr);
    EXPECT_EQ(openPopUpPanel(services, PopUpOpening{place(99), true, false, {}}), nullptr);
    EXPECT_TRUE(TForm18::openWindows().isEmpty());
    // One identical warning for each of the two attempts, modal and non-modal.
    EXPECT_EQ(notices->shown, QStringList(2, QStringLiteral("WARNING|Pop-Up Panel 99 Does Not Exist, Nothing Was Opened.")));
    EXPECT_TRUE(calls.isEmpty()) << "no events start or stop";
    // Cleared so that no later opening in this test calls the failing hook.
    services.runModal = nullptr;

    // A pass that fails partway: what was made stays, the banner tells
    // why, and the busy mark does not stay set. The REST clients of a
    // pop-up are made after its labels.
    bool labelsFirst = false;
    // Replaces the REST-client pass of the new window with one that records whether label 23
    // already exists, then throws.
    services.installPasses = [&](PanelHost& h, TForm18&) {
        h.passes.restClients = [&](PanelHost& host) {
            labelsFirst = host.components->find(QStringLiteral("ItemTagLabel23")) != nullptr;
            throw databaseError(QStringLiteral("no grid table"));
        };
    };
    calls.clear();
    // The throw does not stop the opening: a window comes back with what was built before it.
    TForm18* broken = openWindow(2);
    EXPECT_TRUE(labelsFirst);
    EXPECT_FALSE(broken->built());
    EXPECT_FALSE(broken->PopUpBusy());
    EXPECT_TRUE(in<QLineEdit>(*broken, QStringLiteral("ItemTagData21")));
    ASSERT_EQ(banner.size(), 1);
    EXPECT_TRUE(banner[0].contains(QStringLiteral("no grid table")));
    EXPECT_FALSE(calls.contains(QStringLiteral("events 2"))) << "no events over a half-built panel";
    EXPECT_TRUE(calls.contains(QStringLiteral("rest 2"))) << "the REST grids come from their own rows and are still made";
    broken->close();
    freeClosed();
    EXPECT_TRUE(TForm18::openWindows().isEmpty());
}

TEST_F(PopUpWindowTest, AHistoryOutageLeavesOnlyItsStripChartEmpty)
{
    // A pop-up asks the history for logged variables even while the
    // start-up found no history server; this one is not there.
    sql(QStringLiteral("UPDATE TagVariable SET DataLogger = 1 WHERE Notes = 'Level';"
                       "UPDATE TagItem SET EnableCharting = 1, MinValue = 0, MaxValue = 100, Width = 200, Height = 80,"
                       " ChartX = 10, ChartY = 250 WHERE ID = 21;"));
    // Chart prefill is still attempted although start-up marked the history server as not ready.
    state.HistoryServerReady = false;
    HistoryServerSettings history;
    // A free port, so the history request finds no server; the 2 bounds the connection timeout.
    history.Port = freeTcpPort();
    history.ConnectionTimeOut = 2;
    services.installPasses = [&](PanelHost& h, TForm18&) {
        // The last argument gets each chart row whose prefill failed; here it adds "chart 21" to
        // the banner.
        installChartPrefill(h, history, PrefillGate::Logged,
                            [this](const ItemRow& row) { banner << QStringLiteral("chart %1").arg(row.ID); });
    };
    TForm18* f = openWindow(2);
    auto* chart = in<StripChart>(*f, QStringLiteral("ChartData21"));
    ASSERT_TRUE(chart);
    // A failed prefill leaves series 0 with no samples rather than a placeholder point.
    EXPECT_EQ(chart->sampleCount(0), 0) << "no history and no made-up point";
    EXPECT_EQ(banner, QStringList{"chart 21"});
    EXPECT_TRUE(f->built()) << "the rest of the panel is built and runs";
    EXPECT_TRUE(calls.contains(QStringLiteral("events 2")));
    f->Timer1->fire();
    EXPECT_EQ(in<QLineEdit>(*f, QStringLiteral("ItemTagData21"))->text(), QStringLiteral("12 "));
    f->close();
}

TEST_F(PopUpWindowTest, AWebAddressShowsOneWebPageLoadedAgainOnActivation)
{
    // A panel row with a URL becomes a web page; the item added for it below is not built.
    sql(QStringLiteral("INSERT INTO TagPanel (PanelID, PanelName, URL) VALUES (4, 'Web', 'file:///nowhere/page.html');"));
    popUpItem(4, 41, QStringLiteral("Level"), QStringLiteral("Integer 16-bit (signed)"));
    TForm18* f = openWindow(4);
    ASSERT_TRUE(f->PopUpWebView);
    // The web view is the only component.
    EXPECT_EQ(f->components().count(), 1) << "its items are ignored";
    EXPECT_EQ(f->PopUpWebView->objectName(), QStringLiteral("WebBrowser4"));
    EXPECT_EQ(f->PopUpWebView->userAgent(), WebView::DashboardUserAgent);
    EXPECT_FALSE(f->Timer1->enabled()) << "no refresh";
    // Loading another address first shows that activation loads the panel's URL again.
    f->PopUpWebView->navigateNoCache(QStringLiteral("about:blank"));
    f->FormActivate();
    EXPECT_EQ(f->PopUpWebView->requestedAddress(), QStringLiteral("file:///nowhere/page.html"));
    f->close();
}

} // namespace
} // namespace qr::test
