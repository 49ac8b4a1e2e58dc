// The program's pop-up panel windows: a right click on a dashboard widget
// asks the main tick, which opens the real window modally; an event's
// pop-up opens without waiting; the shell closes every open one. A pop-up
// runs its own events and REST grids, and stops them when it closes.
#include "ShellFixture.h"
#include "actions/popup/PopUpEvents.h"
#include "dashboard/RuntimeNames.h"
#include "editor/pages/PopUpPage.h"
#include "links/rest/RestGrids.h"
#include "links/rest/ResultTable.h"
#include "peers/HttpPeer.h"
#include "dashboard/PanelHost.h"
#include "platform/MarkedTimer.h"
#include "popup/TForm18.h"
#include "shell/EditPanel.h"
#include "shell/MainTick.h"
#include "shell/ShellStop.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace qr::test {
namespace {

// Spins the event loop in 10 ms slices until the predicate holds or `ms` of wall time pass. It
// returns the predicate's final value, so success at the last moment still counts.
bool waitUntil(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Panel 1 is the landing panel. Its item 5 names panel 2 as its pop-up, with sizes 200 and 300.
// Panel 2 holds item 6, which shows the same Level variable. Subclasses add their rows through
// `extraRows` before the shell is built.
class PopUpWiringTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        rows();
        makeShell();
        ASSERT_EQ(start(), int(Startup(*shell).steps().size())) << shell->lastErrorText.toStdString();
        shell->main->show();
    }
    // Rows a test adds before the start.
    virtual void extraRows() {}
    void rows()
    {
        // `rows()` runs from `SetUp`, after the fixture object is fully constructed, so this
        // virtual call reaches a subclass override. Its rows go in before the shared ones.
        extraRows();
        sql("INSERT INTO TagPanel (PanelID, PanelName, MenuLine1, LandingPanel) VALUES (1, 'Home', 'Home', 1);"
            "INSERT INTO TagPanel (PanelID, PanelName, WebPanel) VALUES (2, 'Tank details', 1);"
            "INSERT INTO TagVariable (ID, Notes, DataType, DataDisplay, Scaling, DefaultData) VALUES (1, 'Level', 'Program Variables', 'Float', '', '5');"
            "INSERT INTO TagItem (PanelID, ID, TagName, Notes, DataDisplay, EnableOutput, PosX, PosY, IDPanel, PanelHeight, PanelWidth)"
            " VALUES (1, 5, 'ItemTagData5', 'Level', 'Float', 1, 20, 20, 2, 200, 300);"
            "INSERT INTO TagItem (PanelID, ID, TagName, Notes, DataDisplay, EnableOutput, PosX, PosY) VALUES (2, 6, 'ItemTagData6', 'Level', 'Float', 1, 10, 10);");
    }
    QString variableText(const QString& name) const
    {
        // Returns the registry's display text for the variable with this name.
        const VariableRegistry& r = shell->main->registry;
        return r.IsiData(r.indexOf(name));
    }
    TForm18* openNonModal()
    {
        // Asks for panel 2 directly, the way an event does. It returns the window only when
        // exactly one pop-up is open, so a stray extra window makes the caller's check fail.
        shell->windows.showPopUpWindow(PopUpRequestGeometry{2, 200, 300, 0, 0});
        const QList<TForm18*> open = TForm18::openWindows();
        return open.size() == 1 ? open.front() : nullptr;
    }
};

TEST_F(PopUpWiringTest, ARightClickOpensTheRealWindowThroughTheMainTick)
{
    MainWindow& w = *shell->main;
    // `PanelHost::of` finds the host attached to the main window. Its handlers carry the
    // right-click entry.
    PanelHost* host = PanelHost::of(&w);
    ASSERT_TRUE(host);
    auto* box = w.components.findAs<QWidget>(QStringLiteral("ItemTagData5"));
    ASSERT_TRUE(box);
    ASSERT_TRUE(host->handlers.PopupMenu1Popup);
    // The right-click handler only files a pop-up request in the main state. The window itself
    // opens later, when the main tick runs.
    host->handlers.PopupMenu1Popup(box, QPoint());
    ASSERT_TRUE(w.state.requests.PopUpRequest);

    QString shown;
    int panel = 0;
    bool modal = false;
    // The modal window blocks inside `TimeEventTimer`, so a 5 ms timer looks for the active modal
    // widget. Once found, the timer stops itself and records the panel and modality. It fires the
    // window's `Timer1` once so item 6 shows its value, reads that text, and closes the window so
    // the tick can return.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* f = qobject_cast<TForm18*>(QApplication::activeModalWidget());
        if (!f) return;
        poll.stop();
        panel = f->PopUpPanelID;
        modal = f->isModal();
        f->Timer1->fire();
        // If the line edit is not found, `shown` stays empty and the comparison below fails.
        if (auto* b = f->components().findAs<QLineEdit>(QStringLiteral("ItemTagData6"))) shown = b->text();
        f->close();
    });
    poll.start();
    TimeEventTimer(*shell);
    EXPECT_EQ(panel, 2);
    EXPECT_TRUE(modal);
    // The expected text is the registry's Level text followed by a single space.
    EXPECT_EQ(shown, w.registry.IsiData(w.registry.indexOf(QStringLiteral("Level"))) + QLatin1Char(' '));
    EXPECT_TRUE(TForm18::openWindows().isEmpty()) << "the opener frees a modal window";
}

TEST_F(PopUpWiringTest, AnEventsPopUpDoesNotWaitAndTheShellClosesThemAll)
{
    ASSERT_TRUE(shell->windows.showPopUpWindow);
    // Two requests that differ only in their last two values. Neither call blocks, so both windows
    // are open when the list is read.
    shell->windows.showPopUpWindow(PopUpRequestGeometry{2, 200, 300, 0, 0});
    shell->windows.showPopUpWindow(PopUpRequestGeometry{2, 200, 300, 40, 40});
    const QList<TForm18*> open = TForm18::openWindows();
    ASSERT_EQ(open.size(), 2);
    for (TForm18* f : open) EXPECT_TRUE(f->isVisible() && !f->isModal() && f->FreeWhenClosed);

    shell->services.ClosePopUps();
    // Closed non-modal windows are freed by deferred delete. Delivering the pending
    // `DeferredDelete` events lets `openWindows` reflect the deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(TForm18::openWindows().isEmpty());
}

TEST_F(PopUpWiringTest, ClosingTheMainWindowClosesItsPopUps)
{
    shell->windows.showPopUpWindow(PopUpRequestGeometry{2, 200, 300, 0, 0});
    ASSERT_EQ(TForm18::openWindows().size(), 1);
    // Ends through the shell's window close; the deferred deletes are then delivered the same way
    // before counting.
    closeWindow(*shell);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(TForm18::openWindows().isEmpty());
}

// Panel 2 holds an event: while Pump is 1 it writes 42 to Level and closes
// the window.
class PopUpEventWiringTest : public PopUpWiringTest {
protected:
    void extraRows() override
    {
        // Adds Pump (variable 2, default 0) with a widget on panel 2. It also adds event 9, which
        // runs once on panel 2. Its condition is Pump = 1 and its single action, named close,
        // writes 42 to item 6, the widget that shows Level.
        sql("INSERT INTO TagVariable (ID, Notes, DataType, DataDisplay, Scaling, DefaultData) VALUES (2, 'Pump', 'Program Variables', 'Float', '', '0');"
            "INSERT INTO TagItem (PanelID, ID, TagName, Notes, DataDisplay, DataType, Scaling, EnableOutput, PosX, PosY)"
            " VALUES (2, 7, 'ItemTagData7', 'Pump', 'Float', 'Program Variables', '', 1, 10, 40);"
            "INSERT INTO TagEvent (EventID, PanelID, EventName, RunOnce) VALUES (9, 2, 'fill', 1);"
            "INSERT INTO TagCondition (EventID, ID, ConditionSymbol, DataValue, ConditionParameter) VALUES (9, 7, '=', '1', 'Pump = 1');"
            "INSERT INTO TagAction (EventID, ActionName, ID, NewDataValue) VALUES (9, 'close', 6, '42');");
    }
};

TEST_F(PopUpEventWiringTest, APopUpRunsItsOwnEventsAndAnEventClosesIt)
{
    QPointer<TForm18> f = openNonModal();
    ASSERT_TRUE(f);
    PopUpEvents* events = PopUpEvents::of(f->host());
    // Right after opening, the window's own event runner must exist and its timer must be enabled.
    ASSERT_TRUE(events && events->timer() && events->timer()->enabled()) << "installed after the build";

    VariableRegistry& r = shell->main->registry;
    // Storing "1" in Pump meets the condition. Nothing else drives a pass, so Level becoming "42"
    // can only come from the pop-up's timer.
    r.store(r.indexOf(QStringLiteral("Pump")), QStringLiteral("1"));
    ASSERT_TRUE(waitUntil([&] { return variableText(QStringLiteral("Level")) == QLatin1String("42"); }))
        << "the window's own timer ran the pass: " << variableText(QStringLiteral("Level")).toStdString();
    // The `QPointer` turns null once the window is freed, so either a freed or a hidden window
    // passes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(waitUntil([&] { return f.isNull() || !f->isVisible(); })) << "the close action closed the window";
}

TEST_F(PopUpWiringTest, TheEditorsPreviewOpensTheModalWindowAndStoresWhereItWasLeft)
{
    // Places item 5's pop-up at 500,200 and adds a `TagPopUp` row that links item 5 to panel 2, so
    // the page has a pop-up to preview.
    sql("UPDATE TagItem SET PanelLeft = 500, PanelTop = 200 WHERE ID = 5;"
        "INSERT INTO TagPopUp (PanelID, PopUpName, PanelName, IDPanel, PanelHeight, PanelWidth, PanelLeft, PanelTop, "
        "ComponentName, ComponentID) VALUES (1, 'Tank', 'Tank details', 2, 200, 300, 500, 200, 'Item Tag', 5);");
    ASSERT_TRUE(shell->editor);
    EditorContext& context = shell->editor->context;
    PopUpPage page(context);
    shell->main->state.LoadingEditor = true;
    page.loadPage();
    shell->main->state.LoadingEditor = false;

    QPoint openedAt;
    // `ranEvents` starts true, so the check below fails if the poll never reached a window.
    bool modal = false, ranEvents = true;
    QTimer poll;
    poll.setInterval(5);
    // Records where and how the preview opened and whether it built an event runner or any REST
    // grid. It then moves the window by 40,30 and resizes it to 320 by 210 before closing, so the
    // stored place can be checked.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* f = qobject_cast<TForm18*>(QApplication::activeModalWidget());
        if (!f) return;
        poll.stop();
        openedAt = f->pos();
        modal = f->isModal();
        ranEvents = PopUpEvents::of(f->host()) || f->host().rest.count() > 0;
        f->move(f->pos() + QPoint(40, 30));
        f->resize(320, 210);
        f->close();
    });
    poll.start();
    // Blocks while the modal preview is open; the poll above closes it.
    page.PopUpImageClick();
    EXPECT_TRUE(modal);
    EXPECT_FALSE(ranEvents) << "a preview runs nothing";
    EXPECT_EQ(openedAt, QPoint(500 + TForm18::EditorShift, 200)) << "placed beside the editor's side panel";
    // The stored left leaves out `EditorShift`. The window opened at 500 + `EditorShift` and moved
    // 40, so 540 is stored; the top is 200 + 30 = 230, followed by the new 320 width and 210
    // height.
    EXPECT_EQ(ShellFixture::value("SELECT PanelLeft || ',' || PanelTop || ',' || PanelWidth || ',' || PanelHeight FROM TagItem WHERE ID = 5")
                  .toString(),
              "540,230,320,210");
    EXPECT_FALSE(context.previewClosed);
}

// Panel 2 holds a REST grid polling a real HTTP server every 100 ms.
class PopUpRestWiringTest : public PopUpWiringTest {
protected:
    void extraRows() override
    {
        // The peer is made here, before the shell starts, because the grid row needs its port at
        // insert time.
        peer = std::make_unique<HttpPeer>();
        sql(QStringLiteral("INSERT INTO TagGrid (ID, PanelID, GridName, ServerName, ServerPort, APIName, Interval) "
                           "VALUES (4, 2, 'Weather', '127.0.0.1', '%1', 'w', 100);")
                .arg(peer->port()));
    }
    void answerAfter(double seconds)
    {
        // Every route answers status 200 with one row, t = 21.5, after `seconds` of delay.
        QJsonObject a{{QStringLiteral("status"), 200},
                      {QStringLiteral("body"), QStringLiteral(R"([{"t":21.5}])")},
                      {QStringLiteral("delay"), seconds}};
        peer->setRoutes(QJsonObject{{QStringLiteral("*"), a}});
    }
    std::unique_ptr<HttpPeer> peer;
};

TEST_F(PopUpRestWiringTest, APopUpFillsItsGridAndClosingMidRequestIsSafe)
{
    answerAfter(0);
    QPointer<TForm18> f = openNonModal();
    ASSERT_TRUE(f);
    rest::RestGrids* grids = rest::RestGrids::of(f->host());
    ASSERT_TRUE(grids) << "installed after the build";
    EXPECT_TRUE(f->components().findAs<QWidget>(names::tableGrid(4)));
    // Each pass advances the program's clock. It waits until grid 4's result table holds exactly
    // one record whose first cell reads "21.5".
    ASSERT_TRUE(waitUntil([&] {
        clock.advanceMs(10); // the program's clock moves on for the poll spacing
        auto* t = grids->dataModule().findAs<rest::ResultTable>(names::resultTable(4));
        return t && t->recordCount() == 1 && t->text(0, 0) == QLatin1String("21.5");
    })) << "the poll timer ran on its own and the answer filled the grid; requests: " << peer->requests().size();

    // With a half-second delay, the next request stays open. The test waits until that request
    // reaches the peer, then closes the window while the answer is still due.
    answerAfter(0.5);
    const qsizetype before = peer->requests().size();
    ASSERT_TRUE(waitUntil([&] { return peer->requests().size() > before; }));
    f->close(); // a request is under way
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(f.isNull()) << "a non-modal window is freed when closed";
    QElapsedTimer wait;
    wait.start();
    // Waits 800 ms of wall time, longer than the 0.5 s delay, so the answer comes back after the
    // window is gone.
    waitUntil([&] { return wait.elapsed() > 800; }, 2000); // the late answer arrives and is dropped
    EXPECT_TRUE(TForm18::openWindows().isEmpty());
}

TEST_F(PopUpRestWiringTest, TheEditorsPreviewShowsTheGridsAndChartsButAsksNoService)
{
    // Turns on grid 4's chart with a size, so the preview has a chart to build as well.
    sql("UPDATE TagGrid SET EnableChart = 1, ChartWidth = 200, ChartHeight = 100 WHERE ID = 4;");
    answerAfter(0);
    // `timer` starts true, so the check fails if the poll never found the preview.
    bool grid = false, chart = false, timer = true;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* f = qobject_cast<TForm18*>(QApplication::activeModalWidget());
        if (!f) return;
        poll.stop();
        grid = f->components().findAs<QWidget>(names::tableGrid(4)) != nullptr;
        chart = f->components().findAs<QWidget>(names::lineChart(4)) != nullptr;
        // The test treats the grid's `jsonData` component as its poll timer, so finding none means
        // nothing would poll.
        timer = f->components().find(names::jsonData(4)) != nullptr;
        // a while for a poll that must not come
        QElapsedTimer wait;
        wait.start();
        // Advances the program's clock 50 ms per pass for about 400 ms of wall time. This gives an
        // existing poll timer room to fire before the window closes.
        waitUntil([&] {
            clock.advanceMs(50);
            return wait.elapsed() > 400;
        });
        f->close();
    });
    poll.start();
    // Blocks until the modal preview closes. The place callback ignores where the preview was
    // left.
    shell->services.PreviewPopUp(PopUpRequestGeometry{2, 200, 300, 0, 0}, [](const PreviewPlace&) {});
    EXPECT_TRUE(grid) << "the preview shows the panel's REST grid";
    EXPECT_TRUE(chart) << "and its chart";
    EXPECT_FALSE(timer) << "with no poll timer";
    EXPECT_TRUE(peer->requests().isEmpty()) << "the service is never asked";
}

} // namespace
} // namespace qr::test
