// The main window's side menu, its handlers and the shell's small windows,
// driven headless through real mouse events.
#include "ShellFixture.h"
#include "TypeText.h"
#include "peers/Ports.h"
#include "dashboard/PanelHost.h"
#include "shell/EditorCredentialsDialog.h"
#include "shell/LoginDialog.h"
#include "shell/MainTick.h"
#include "shell/PanelInfoWindow.h"
#include "shell/WindowHandlers.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

namespace qr::test {
namespace {

// Finds a shown top-level widget by object name. It returns null when none is shown, so tests can
// check that a window has closed.
QWidget* topLevel(const QString& name)
{
    for (QWidget* t : QApplication::topLevelWidgets())
        if (t->objectName() == name && !t->testAttribute(Qt::WA_WState_Hidden)) return t;
    return nullptr;
}

// Runs f on the modal dialog once it is shown.
void whenModal(std::function<void(QWidget*)> f)
{
    // The zero-delay single shot fires from the event loop that the modal dialog's exec runs, so
    // the dialog is up by then. A failing ASSERT here only leaves this lambda, not the test.
    QTimer::singleShot(0, [f] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        f(modal);
    });
}

// Before each test it seeds two panels, the first being the landing panel with one label. run then
// starts the shell and shows the main window.
class WindowsTest : public ShellFixture {
public:
    void SetUp() override
    {
        ShellFixture::SetUp();
        // Panel 1 is marked as the landing panel, so the shell starts on it; panel 2 gives the
        // side menu a second button.
        sql("INSERT INTO TagPanel (PanelID, PanelName, MenuLine1, MenuLine2, LandingPanel) VALUES (1, 'Home', 'Home', '', 1);"
            "INSERT INTO TagPanel (PanelID, PanelName, MenuLine1, MenuLine2) VALUES (2, 'Process', 'Process', 'Panel');"
            "INSERT INTO TagLabel (PanelID, ID, TagCaption, PosX, PosY) VALUES (1, 1, 'Home label', 10, 10);");
    }
    void run()
    {
        makeShell();
        // start() returns the number of startup steps completed. Equality with Startup's step
        // count means every step ran; otherwise the shell's last error text is printed.
        ASSERT_EQ(start(), int(Startup(*shell).steps().size())) << shell->lastErrorText.toStdString();
        w().show();
    }
    MainWindow& w() { return *shell->main; }
    // Runs the main timer handler once by hand. Requests left by clicks, such as InfoBoxRequest,
    // are acted on only when this runs.
    void tick() { TimeEventTimer(*shell); }

    // A point of the dashboard background with no widget on it.
    QPoint background()
    {
        // The point is five pixels in from the surface's bottom-right corner. The EXPECT fails the
        // test if a widget ever covers that spot.
        const QPoint p(w().DashboardSurface->width() - 5, w().DashboardSurface->height() - 5);
        EXPECT_EQ(w().DashboardSurface->childAt(p), nullptr);
        return p;
    }
};

TEST_F(WindowsTest, SideMenuOpensAndClosesAsTheOperatorWorksIt)
{
    // Each case gives the starting menu state, an action, and then what is expected after it: the
    // notebook page and width, whether the open-menu panel shows, and the current panel.
    struct Case {
        const char* name;
        bool startOpen;
        std::function<void(WindowsTest&)> action;
        QString page;
        int width;
        bool openMenuPanelShown;
        int panelAfter;
    };
    const Case cases[] = {
        {"at start", false, [](WindowsTest&) {}, "Blank", 0, true, 1},
        {"Open Menu", false, [](WindowsTest& t) { t.w().Button2->click(); t.tick(); }, "Menu", 84, false, 1},
        {"Hide Menu", true, [](WindowsTest& t) { t.w().bsSkinButton5->click(); t.tick(); }, "Blank", 0, true, 1},
        {"button of the panel on screen", true, [](WindowsTest& t) { t.w().Menu[0]->click(); t.tick(); }, "Blank", 0, true, 1},
        {"another panel's button", true, [](WindowsTest& t) { t.w().Menu[1]->click(); t.tick(); }, "Blank", 0, true, 2},
        {"click on the dashboard background", true,
         [](WindowsTest& t) { QTest::mouseClick(t.w().DashboardSurface, Qt::LeftButton, {}, t.background()); }, "Blank", 0, true, 1},
        {"background click while closed", false,
         [](WindowsTest& t) { QTest::mouseClick(t.w().DashboardSurface, Qt::LeftButton, {}, t.background()); }, "Blank", 0, true, 1},
        {"clock click while open", true,
         [](WindowsTest& t) { QTest::mouseClick(t.w().PanelTime, Qt::LeftButton); }, "Menu", 84, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case rebuilds the shell and closes the dashboard connection, so no state carries
        // over from the previous case.
        shell.reset();
        ConfigDatabase::close(DashboardConnection);
        run();
        // Cases that start open first press the menu button and tick, and must reach the Menu page
        // before their action.
        if (c.startOpen) {
            w().Button2->click();
            tick();
            ASSERT_EQ(w().notebookPage(), "Menu");
        }
        c.action(*this);
        EXPECT_EQ(w().notebookPage(), c.page);
        EXPECT_EQ(w().notebookWidth(), c.width);
        EXPECT_EQ(!w().PanelMenu->isHidden(), c.openMenuPanelShown);
        EXPECT_EQ(w().state.CurrentPanelID, c.panelAfter);
        EXPECT_EQ(w().Menu[0]->isVisible(), c.page == "Menu") << "the panel buttons show only on the open menu";
        // The dashboard panel sits to the right of the notebook, so its x equals the notebook
        // width: 84 with the menu open, 0 with it closed.
        EXPECT_EQ(w().DashboardPanel->x(), c.width);
    }
}

TEST_F(WindowsTest, ClosingTheSideMenuColoursTheHostPanelFromTheColourPicker)
{
    // Stored as 0x00BBGGRR, 255 is red, which the first check confirms.
    sql("UPDATE TagPanel SET BackgroundColor = 255 WHERE PanelID = 1;");
    run();
    ASSERT_TRUE(w().Panel2);
    EXPECT_EQ(w().Panel2->palette().color(QPalette::Window), QColor(255, 0, 0)) << "the start panel's colour";
    EXPECT_EQ(w().Panel2->geometry(), w().DashboardPanel->geometry()) << "it lies behind the dashboard";
    // the colour picker holds another colour (chosen in the editor, not applied)
    w().eBackGroundColor = 0xFF0000; // blue as 0x00BBGGRR
    w().Button2->click();
    tick();
    ASSERT_EQ(w().notebookPage(), "Menu");
    // Closing the menu by a background click repaints Panel2 from eBackGroundColor rather than
    // from the panel's stored 255.
    QTest::mouseClick(w().DashboardSurface, Qt::LeftButton, {}, background());
    EXPECT_EQ(w().notebookPage(), "Blank");
    EXPECT_EQ(w().Panel2->palette().color(QPalette::Window), QColor(0, 0, 255));
}

TEST_F(WindowsTest, WithoutShowMenuTheBottomButtonOnlyShowsTheAboutBox)
{
    // With ShowMenu 0, Button2 becomes an about button: its click calls the about hook and leaves
    // the notebook closed.
    sql("INSERT INTO TagInit (ShowMenu, HideBottomPanel) VALUES (0, 0);");
    run();
    int about = 0;
    // The hook is replaced so that it counts calls instead of opening the box.
    shell->windows.showAboutBox = [&] { ++about; };
    ASSERT_EQ(w().Button2->text(), "About TALVO");
    w().Button2->click();
    tick();
    EXPECT_EQ(about, 1);
    EXPECT_EQ(w().notebookWidth(), 0);
    EXPECT_FALSE(w().Menu[0]->isVisible());
}

TEST_F(WindowsTest, TheAboutBoxNamesTheProgramAndItsVersionAndCloses)
{
    sql("INSERT INTO TagInit (ShowMenu, HideBottomPanel) VALUES (0, 0);");
    run();
    // This is called twice; the second call must reuse the single Form30 box, as the count below
    // checks.
    programTickWindows(*shell).showAboutBox();
    // A QPointer clears itself when the box is deleted, which shows that Close destroys the box
    // rather than only hiding it.
    QPointer<QWidget> box;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("Form30") && top->isVisible()) box = top;
    ASSERT_TRUE(box);
    QStringList texts;
    for (QLabel* l : box->findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.contains("TALVO Quantrove for Industrial IoT"));
    EXPECT_TRUE(texts.filter(QRegularExpression("^Version \\d+\\.\\d+")).size() == 1) << texts.join('|').toStdString();
    programTickWindows(*shell).showAboutBox(); // a second press shows the same box
    int boxes = 0;
    for (QWidget* top : QApplication::topLevelWidgets()) boxes += top->objectName() == QLatin1String("Form30");
    EXPECT_EQ(boxes, 1);
    QPushButton* close = box->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close);
    ASSERT_TRUE(close);
    close->click();
    // Deferred deletes run only from the event loop, so they are flushed here before the pointer
    // is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(box);
}

TEST_F(WindowsTest, TopBarLeftDragMovesTheWindowOtherButtonsDoNot)
{
    sql("INSERT INTO TagInit (ShowDateTime) VALUES (1);");
    run();
    // The window is put in normal state with a known geometry, so moves can be read from pos().
    w().setWindowState(Qt::WindowNoState);
    w().setGeometry(100, 80, 600, 400);
    QLabel* bar = w().TopBar;
    // Events are sent straight to the top bar with both local and global positions, so no real
    // pointer or window manager is involved.
    auto send = [bar](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint global) {
        QMouseEvent e(type, bar->mapFromGlobal(QPointF(global)), QPointF(global), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &e);
    };
    const QPoint grip = bar->mapToGlobal(QPoint(50, 10));
    // Right and middle drags must leave the window at 100,80.
    for (Qt::MouseButton b : {Qt::RightButton, Qt::MiddleButton}) {
        send(QEvent::MouseButtonPress, b, b, grip);
        send(QEvent::MouseMove, Qt::NoButton, b, grip + QPoint(40, 30));
        send(QEvent::MouseButtonRelease, b, Qt::NoButton, grip + QPoint(40, 30));
        EXPECT_EQ(w().pos(), QPoint(100, 80)) << "button " << int(b) << " moves nothing";
    }
    send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, grip);
    send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, grip + QPoint(40, 30));
    send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, grip + QPoint(40, 30));
    // A 40,30 left drag moves the window from 100,80 to 140,110.
    EXPECT_EQ(w().pos(), QPoint(140, 110)) << "the window follows the mouse";
    send(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, grip + QPoint(90, 90));
    EXPECT_EQ(w().pos(), QPoint(140, 110)) << "released: the window stays";

    // a double click fills the work area
    send(QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, grip);
    // After the double click the window must be maximised, sized to the screen's available
    // geometry and still frameless.
    EXPECT_TRUE(w().windowState() & Qt::WindowMaximized);
    EXPECT_EQ(w().size(), w().screen()->availableGeometry().size());
    EXPECT_TRUE(w().windowFlags() & Qt::FramelessWindowHint);
}

TEST_F(WindowsTest, WheelScrollsTheDashboardOnlyInTheEditor)
{
    run();
    // A 3000-pixel surface makes the vertical bar scrollable. processEvents lets the layout update
    // the bar's range before the check.
    w().DashboardSurface->setMinimumSize(3000, 3000);
    QCoreApplication::processEvents();
    QScrollBar* bar = w().DashboardPanel->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    QWidget* viewport = w().DashboardPanel->viewport();
    auto wheel = [viewport](int dy) {
        const QPointF local(50, 50);
        // A 120-unit angle delta is one wheel notch; a negative dy scrolls down.
        QWheelEvent e(local, viewport->mapToGlobal(local), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &e);
    };
    wheel(-120);
    EXPECT_EQ(bar->value(), 0) << "the running dashboard does not scroll";

    // the editor: busy, halted, its notebook open
    w().state.PanelBusy = 1;
    // Busy, halted and the notebook at editor width together mark the editor as open.
    w().state.RuntimeHalted = true;
    w().setNotebook(QStringLiteral("Blank"), EditorNotebookWidth);
    QCoreApplication::processEvents();
    wheel(-120);
    EXPECT_EQ(bar->value(), bar->singleStep()) << "one line down";
    wheel(120);
    EXPECT_EQ(bar->value(), 0) << "one line up";
    // outside the dashboard nothing happens
    EXPECT_FALSE(FormMouseWheel(w(), w().mapToGlobal(QPoint(5, w().height() - 5)), true));
}

TEST_F(WindowsTest, ClockOpensTheInformationWindowWithTheDemoPanelsFigures)
{
    // the demo configuration, as `make run` starts it
    QFile::remove(dir.filePath("Quantrove.mdb"));
    QString error;
    // Passing true here fills the new configuration with the demo panels checked below.
    ASSERT_TRUE(schema::createDatabase(dir.filePath("Quantrove.mdb"), schema::Kind::Config, true, &error)) << error.toStdString();
    // These are day counts with fractions: .25 of a day reads as 06:00:00 and .5 as 12:00:00 in
    // the info window.
    sql("UPDATE TagPanel SET CreateDateTime = 46368.25, LastModified = 46369.5 WHERE PanelID = 1;");
    run();
    const PanelHost* host = PanelHost::of(&w());
    ASSERT_NE(host, nullptr);
    ASSERT_GT(host->PanelItemCount, 0);
    // the demo lets the operator switch its pump
    EXPECT_FALSE(w().TagInitFlags_.EditModbus);
    // tagOf must give 1 for ItemTagData8, the demo's radio item.
    EXPECT_EQ(ComponentList::tagOf(w().components.find(QStringLiteral("ItemTagData8"))), 1) << "the pump's radio item writes";

    // the editor open: the clock raises nothing
    w().setNotebook(QStringLiteral("Blank"), EditorNotebookWidth);
    // At editor width a clock click sets no request. Width 0 afterwards closes the notebook again.
    QTest::mouseClick(w().PanelTime, Qt::LeftButton);
    EXPECT_FALSE(w().state.requests.InfoBoxRequest);
    w().setNotebook(QStringLiteral("Blank"), 0);

    // A click on Label156 sets InfoBoxRequest, and the next tick opens Form19.
    QTest::mouseClick(w().Label156, Qt::LeftButton);
    EXPECT_TRUE(w().state.requests.InfoBoxRequest);
    tick();
    auto* info = qobject_cast<PanelInfoWindow*>(topLevel("Form19"));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(w().Label156->text(), "x");
    EXPECT_EQ(w().Label156->pos(), QPoint(4, -2));
    EXPECT_EQ(ComponentList::tagOf(w().PanelTime), 1);
    EXPECT_EQ(info->mNamePanel->toPlainText(), "Home");
    EXPECT_EQ(info->mCreateDate->text(), "Sat, 12 Dec 2026  06:00:00");
    EXPECT_EQ(info->mLastModified->text(), "Sun, 13 Dec 2026  12:00:00");
    EXPECT_EQ(info->mTotalText->text(), QString::number(host->PanelLabelCount) + " Text Label.");
    EXPECT_EQ(info->mTotalItemTag->text(), QString::number(host->PanelItemCount) + " Item Tags.");
    EXPECT_EQ(info->mTotalImages->text(), QString::number(host->PanelImageCount) + " Images.");
    EXPECT_EQ(info->mRenderProcess->text(), QString::number(w().state.RenderDuration) + " msec.");
    EXPECT_EQ(info->size(), QSize(349, 351));
    EXPECT_EQ(info->focusWidget(), info->mNamePanel);

    // "Quit Application" asks first; cancelled, everything stays
    dialogs->answers.push_back(Answer::Cancel);
    info->bsSkinButton1->click();
    EXPECT_TRUE(dialogs->showed("Are You Sure To Close This Application ?"));
    EXPECT_TRUE(w().TimeEvent->enabled());

    // a second click closes it and the label reads "I" again
    QTest::mouseClick(w().PanelTime, Qt::LeftButton);
    tick();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(topLevel("Form19"), nullptr);
    EXPECT_EQ(w().Label156->text(), "I");
    EXPECT_EQ(w().Label156->pos(), QPoint(6, 0));

    // "Edit Panel" closes the window and opens the editor
    int edited = 0;
    // EditPanel must only be reached after the panel has been marked not ready.
    shell->services.EditPanel = [&] {
        ++edited;
        EXPECT_FALSE(w().state.PanelReady);
    };
    QTest::mouseClick(w().PanelTime, Qt::LeftButton);
    tick();
    info = qobject_cast<PanelInfoWindow*>(topLevel("Form19"));
    ASSERT_NE(info, nullptr);
    QPointer<PanelInfoWindow> gone = info;
    // bsSkinButton2 deletes the window and resets the clock label and tag, as well as calling the
    // hook once.
    info->bsSkinButton2->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(edited, 1);
    EXPECT_EQ(w().Label156->text(), "I");
    EXPECT_EQ(ComponentList::tagOf(w().PanelTime), 0);
}

// The sockets listening on a TCP port, by their local address as the kernel
// lists them ("0100007F" is 127.0.0.1).
QStringList listenersOn(quint16 port)
{
    // Both kernel tables are read, and a table that cannot be opened is skipped. Column 1 holds
    // local address:port in hexadecimal; for example "0100007F:1F90" splits into the address and
    // 0x1F90, which is 8080.
    QStringList out;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile f(QString::fromLatin1(table));
        if (!f.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& line : f.readAll().split('\n')) {
            // simplified collapses leading spaces and runs of spaces, so split(' ') gives clean
            // columns. The header line fails the state check.
            const QList<QByteArray> cols = line.simplified().split(' ');
            if (cols.size() < 4 || cols[3] != "0A") continue; // listening
            const QList<QByteArray> local = cols[1].split(':');
            if (local.size() == 2 && local[1].toUShort(nullptr, 16) == port) out << QString::fromLatin1(local[0]);
        }
    }
    return out;
}

// The demo as `make run` starts it: the top bar with the last alarm is
// shown, and the built-in broker, whose published login may write, is
// reachable from this machine only.
TEST_F(WindowsTest, DemoShowsTheTopBarAndItsBrokerListensOnThisMachineOnly)
{
    QFile::remove(dir.filePath("Quantrove.mdb"));
    QString error;
    ASSERT_TRUE(schema::createDatabase(dir.filePath("Quantrove.mdb"), schema::Kind::Config, true, &error)) << error.toStdString();
    const quint16 port = freeTcpPort(); // the demo's own port may be taken on this machine
    // The free port is written to the configuration before run, so the broker binds to it.
    sql(QStringLiteral("UPDATE TagInit SET MQTTBrokerPort = %1;").arg(port));
    run();
    EXPECT_TRUE(w().TopBar->isVisible());
    ASSERT_TRUE(shell->MQB->listening());
    // Exactly one listener on the loopback address means no wildcard or IPv6 socket is open on the
    // port.
    EXPECT_EQ(listenersOn(port), QStringList{QStringLiteral("0100007F")});
    EXPECT_TRUE(tcpPortOpen(port));
}

TEST_F(WindowsTest, EditPanelClosesTheWindowAndOpensTheEditor)
{
    // Here EditPanel is left as the shell set it, so the real editor opens: DesignMode is set and
    // the notebook takes editor width.
    run();
    QTest::mouseClick(w().PanelTime, Qt::LeftButton);
    tick();
    auto* info = qobject_cast<PanelInfoWindow*>(topLevel("Form19"));
    ASSERT_NE(info, nullptr);
    QPointer<PanelInfoWindow> gone = info;
    info->bsSkinButton2->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(w().Label156->text(), "I");
    EXPECT_EQ(ComponentList::tagOf(w().PanelTime), 0);
    EXPECT_TRUE(w().state.DesignMode);
    EXPECT_EQ(w().notebookWidth(), EditorNotebookWidth);
    // while the editor is open the clock panel opens no window
    QTest::mouseClick(w().PanelTime, Qt::LeftButton);
    tick();
    EXPECT_EQ(topLevel("Form19"), nullptr);
}

TEST_F(WindowsTest, MinimiseIcon)
{
    sql("INSERT INTO TagInit (ShowDateTime) VALUES (1);");
    run();
    // The test only checks the window state after a click on the icon.
    w().MinimizeIcon->click();
    EXPECT_TRUE(w().windowState() & Qt::WindowMinimized);
}

TEST_F(WindowsTest, LoginDialogAsksWithEmptyFieldsAndChecksTagUser)
{
    // Two users are stored; Jörg checks that case folding of names reaches beyond ASCII.
    sql("INSERT INTO TagUser (UserName, UserPassword) VALUES ('Ana', 'Secret'), ('Jörg', 'Pass');");
    run();
    struct Case {
        const char* name;
        QString user, password;
        bool cancel;
        LoginOutcome outcome;
        QString operatorName;
    };
    // Names match in any case but passwords exactly. A refusal or a cancel gives an empty user; a
    // login gives the stored spelling, so "ana" logs in as Ana.
    const Case cases[] = {
        {"right", "ana", "Secret", false, LoginOutcome::LoggedIn, "Ana"},
        // the case of every letter is ignored, as every name of the run time's
        {"name in another case beyond ASCII", QStringLiteral("JÖRG"), "Pass", false, LoginOutcome::LoggedIn, QStringLiteral("Jörg")},
        {"password in another case", "Ana", "SECRET", false, LoginOutcome::Refused, ""},
        {"unknown user", "Bob", "Secret", false, LoginOutcome::Refused, ""},
        {"cancelled", "Ana", "Secret", true, LoginOutcome::Cancelled, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The dialog is answered from the event loop while operatorLogin waits in its modal exec.
        // c is captured by reference and stays alive until the call returns.
        whenModal([&c](QWidget* modal) {
            auto* f = qobject_cast<LoginDialog*>(modal);
            ASSERT_NE(f, nullptr);
            EXPECT_EQ(f->windowTitle(), "TALVO Quantrove");
            EXPECT_TRUE(f->Edit1->text().isEmpty());
            EXPECT_TRUE(f->Edit2->text().isEmpty());
            EXPECT_EQ(f->focusWidget(), f->Edit1);
            EXPECT_EQ(f->Edit2->echoMode(), QLineEdit::Password);
            // typeText enters the user name, which may hold non-ASCII letters.
            typeText(f->Edit1, c.user);
            QTest::keyClicks(f->Edit2, c.password);
            (c.cancel ? f->CancelButton : f->LoginButton)->click();
        });
        // askLogin is passed as a callable, so operatorLogin decides when the dialog opens.
        const LoginResult r = operatorLogin(w().DASHBOARD(), [this] { return askLogin(&w()); });
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.user, c.operatorName);
    }
}

TEST_F(WindowsTest, EditorCredentialsDialogEmptiesItsFieldsEachTime)
{
    // Only the application object is needed; no shell is started.
    app();
    EditorCredentialsDialog f;
    EXPECT_EQ(f.windowTitle(), "Enter User Name And Password");
    f.show();
    // Text is typed, then the dialog is hidden and shown again; both fields must be empty and
    // focus back on the user name.
    QTest::keyClicks(f.eUserName, "admin");
    QTest::keyClicks(f.ePassword, "pw");
    f.hide();
    f.show();
    EXPECT_TRUE(f.eUserName->text().isEmpty());
    EXPECT_TRUE(f.ePassword->text().isEmpty());
    EXPECT_EQ(f.focusWidget(), f.eUserName);
    f.hide();

    whenModal([](QWidget* modal) {
        auto* d = qobject_cast<EditorCredentialsDialog*>(modal);
        ASSERT_NE(d, nullptr);
        QTest::keyClicks(d->eUserName, "admin");
        QTest::keyClicks(d->ePassword, "pw");
        d->OkButton->click();
    });
    // After OK the answer holds the typed user name and password.
    const std::optional<LoginAnswer> answer = askEditorCredentials();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->user, "admin");
    EXPECT_EQ(answer->password, "pw");
}

TEST_F(WindowsTest, NoticeSitsFlushRightAndAClickClosesIt)
{
    app();
    LabelNotices notices;
    // The notice gets an empty title and an HTML body.
    notices.show(QString(), QStringLiteral("<P align=\"center\"><b>WARNING</b></P>\n<br>\nPlease Check"), 60000);
    QWidget* n = notices.widget();
    ASSERT_NE(n, nullptr);
    ASSERT_TRUE(n->isVisible());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Its right edge meets the screen's right edge, and its bottom sits 34 pixels above the
    // screen's bottom.
    EXPECT_EQ(n->x() + n->width(), screen.width());
    EXPECT_EQ(n->y() + n->height(), screen.height() - 34);
    QTest::mouseClick(n, Qt::LeftButton);
    EXPECT_FALSE(n->isVisible());
}

} // namespace
} // namespace qr::test
