// Entering design mode on a whole shell: the editor login, the halt of the
// runtime, the inert placeholders, and "Run Quantrove" bringing it all back.
#include "shell/ShellFixture.h"

#include "dashboard/DesignGrid.h"
#include "dashboard/PanelHost.h"
#include "editor/EditorSidePanel.h"
#include "editor/PanelCommands.h"
#include "editor/pages/PanelPage.h"
#include "platform/DesktopOpen.h"
#include "platform/PasswordHash.h"
#include "peers/HeldFile.h"
#include "shell/EditPanel.h"
#include "shell/RunQuantrove.h"
#include "shell/WindowHandlers.h"
#include "widgets/web/WebView.h"

#include <QCheckBox>
#include <optional>
#include <QComboBox>
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>

namespace qr::test {
namespace {

class EditorEntryTest : public ShellFixture {
protected:
    void SetUp() override
    {
        prepareWebEngine(); // before the fixture's application object
        ShellFixture::SetUp();
    }
    MainWindow& w() { return *shell->main; }
    PanelHost& host() { return *w().findChild<PanelHost*>(); }
    bool editorIsOpen() { return w().notebookWidth() == EditorNotebookWidth && w().state.DesignMode; }
    QObject* component(const char* name) { return w().components.find(QString::fromLatin1(name)); }
    MarkedTimer* timer(const char* name) { return shell->data->timer(QString::fromLatin1(name)); }
};

TEST_F(EditorEntryTest, LoginDecidesWhetherTheEditorOpens)
{
    struct Case {
        const char* what;
        bool lock;
        const char* storedUser;
        const char* storedPassword;
        std::optional<LoginAnswer> typed; // none: the dialog is cancelled
        bool opens;
        bool refused;                     // the single refusal message
    };
    const Case cases[] = {
        {"no lock, no dialog", false, "admin", "secret", std::nullopt, true, false},
        {"right login", true, "admin", "secret", LoginAnswer{"admin", "secret"}, true, false},
        {"wrong password", true, "admin", "secret", LoginAnswer{"admin", "Secret"}, false, true},
        {"wrong user name", true, "admin", "secret", LoginAnswer{"Admin", "secret"}, false, true},
        {"cancelled", true, "admin", "secret", std::nullopt, false, false},
        {"empty stored password never matches", true, "", "", LoginAnswer{"", ""}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shell.reset();
        sql(QStringLiteral("UPDATE TagInit SET LockPanel = %1; UPDATE configurasi SET UserName = '%2', Password = '%3';")
                .arg(c.lock ? 1 : 0)
                .arg(QLatin1String(c.storedUser), QLatin1String(c.storedPassword)));
        dialogs->shown.clear();
        start();
        ASSERT_EQ(endedWith, -1) << shell->lastErrorText.toStdString();
        int asked = 0;
        shell->editor->askCredentials = [&] {
            ++asked;
            return c.typed;
        };
        shell->services.EditPanel();

        EXPECT_EQ(asked, c.lock ? 1 : 0);
        EXPECT_EQ(editorIsOpen(), c.opens);
        EXPECT_EQ(dialogs->showed(QStringLiteral("Password Incorect, Please Try Again...")), c.refused);
        if (!c.opens) {
            // the runtime went on untouched
            EXPECT_TRUE(w().TimeEvent->enabled());
            EXPECT_FALSE(w().state.RuntimeHalted);
            EXPECT_EQ(w().state.PanelBusy, 0);
        }
        if (c.lock && c.opens) {
            // the plain password that matched is stored as its hash from now on
            const QString stored = value(QStringLiteral("SELECT Password FROM configurasi")).toString();
            EXPECT_TRUE(PasswordHash::isHash(stored));
            EXPECT_TRUE(PasswordHash::verify(QStringLiteral("secret"), stored));
        }
    }
}

// A panel with every kind of live input, a counter and a REST-less runtime:
// the entry stops every timer and makes inert shapes; the restart makes the
// live inputs again and starts the timers.
// A panel wider and taller than the room the editor leaves it (the side
// panel takes the left of the screen): in the editor the scroll box around
// the panel reaches its far widgets with its bars; after "Run Quantrove" the
// panel is laid out as before, without bars.
TEST_F(EditorEntryTest, EditorReachesWidgetsPastTheScreensEdge)
{
    sql(QStringLiteral(R"(
INSERT INTO TagPanel (PanelID, PanelName, MenuLine1, LandingPanel) VALUES (1, 'Main', 'Home', 1);
INSERT INTO TagLabel (PanelID, ID, TagCaption, PosX, PosY) VALUES (1, 1, 'Near', 10, 10), (1, 2, 'Far right', 1500, 40),
  (1, 3, 'Far down', 40, 1400);
)"));
    start();
    ASSERT_EQ(endedWith, -1) << shell->lastErrorText.toStdString();
    w().show(); // the scroll box lays its area out only when shown
    w().resize(1024, 768);
    shell->services.EditPanel();
    ASSERT_TRUE(editorIsOpen());
    QCoreApplication::processEvents();
    QScrollArea& box = *w().DashboardPanel;
    for (const char* name : {"Far right", "Far down"}) {
        SCOPED_TRACE(name);
        QLabel* far = nullptr;
        for (QLabel* l : w().DashboardSurface->findChildren<QLabel*>())
            if (l->text() == QLatin1String(name)) far = l;
        ASSERT_TRUE(far);
        box.ensureWidgetVisible(far, 0, 0); // as far as the bars go
        const QRect shown = QRect(far->mapTo(box.viewport(), QPoint(0, 0)), far->size());
        EXPECT_TRUE(box.viewport()->rect().contains(shown))
            << shown.x() << "," << shown.y() << " in " << box.viewport()->width() << "x" << box.viewport()->height();
    }

    shell->editor->Panel1->Button1->click(); // "Run Quantrove"
    ASSERT_FALSE(w().state.DesignMode);
    QCoreApplication::processEvents();
    EXPECT_EQ(w().DashboardSurface->minimumSize(), QSize(0, 0));
}

TEST_F(EditorEntryTest, EntryHaltsAndRunQuantroveRestarts)
{
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(dir.filePath("view.bmp")));
    sql(QStringLiteral(R"(
INSERT INTO TagPanel (PanelID, PanelName, MenuLine1, LandingPanel, BackgroundColor) VALUES (1, 'Main', 'Home', 1, 255);
INSERT INTO TagVariable (ID, Notes, DataType, DataDisplay, DefaultData, Scaling, RefreshInterval) VALUES
  (1, 'Stamp', 'Program Variables', 'Function DateTime', '', 'EDITOR', '1000'),
  (2, 'Mode', 'Program Variables', 'ASCII Strings', '[AUTO:MANUAL]', '', '1000'),
  (3, 'Ticks', 'Program Variables', 'Function Counter', '0', '', '1000'),
  (4, 'Pump', 'Program Variables', 'Boolean', '0', '', '1000');
INSERT INTO TagItem (PanelID, ID, Notes, DataDisplay, Scaling, ReadOnly, EnableOutput, PosX, PosY, TagWidth, TagHeight)
  VALUES (1, 1, 'Stamp', 'Function DateTime', 'EDITOR', 0, 1, 10, 20, 120, 22);
INSERT INTO TagItem (PanelID, ID, Notes, DataDisplay, DefaultData, ReadOnly, EnableOutput, PosX, PosY)
  VALUES (1, 2, 'Mode', 'ASCII Strings', '[AUTO:MANUAL]', 0, 1, 30, 60);
INSERT INTO TagItem (PanelID, ID, Notes, DataDisplay, ReadOnly, EnableOutput, ItemName) VALUES (1, 3, 'Pump', 'Boolean', 0, 1, 'Pump on');
INSERT INTO TagLabel (PanelID, ID, TagCaption, Notes, PosX, PosY) VALUES (1, 1, 'Mode', '@=Mode', 200, 20);
INSERT INTO TagImages (PanelID, ID, ImageNotes, ImageLocation, PosX, PosY) VALUES
  (1, 1, 'http://127.0.0.1:9/', 'view.bmp', 300, 40), (1, 2, 'http://127.0.0.1:9/', 'missing.bmp', 400, 40);
)"));
    start();
    ASSERT_EQ(endedWith, -1) << shell->lastErrorText.toStdString();
    ASSERT_TRUE(qobject_cast<QDateTimeEdit*>(component("ItemTagData1")));
    ASSERT_TRUE(qobject_cast<QComboBox*>(component("ItemTagData2")));
    ASSERT_TRUE(qobject_cast<QListWidget*>(component("ItemTagLabel1")));
    ASSERT_TRUE(component("WebBrowser1"));
    ASSERT_TRUE(timer("PollData3"));
    ASSERT_TRUE(timer("PollData3")->enabled());

    shell->services.EditPanel();
    ASSERT_TRUE(editorIsOpen());
    RunState& st = w().state;
    EXPECT_TRUE(st.RuntimeHalted);
    EXPECT_EQ(st.PanelBusy, 1);
    EXPECT_FALSE(st.LoadingEditor);
    EXPECT_FALSE(st.SuppressEditorScroll);
    EXPECT_FALSE(w().TimeEvent->enabled());
    for (MarkedTimer* t : {shell->data->TimerShowVal, shell->data->VrEvent, shell->data->TimerLog, w().TimeAlarm, w().TimeEmail}) {
        EXPECT_FALSE(t->enabled()) << t->objectName().toStdString();
    }
    for (const QString& n : DataScreen::valueTimerNames()) EXPECT_FALSE(timer(n.toLatin1().constData())->enabled()) << n.toStdString();
    EXPECT_FALSE(timer("PollData3")) << "the counter timer is freed";
    EXPECT_TRUE(showGrid(host()));
    EXPECT_TRUE(w().PanelMenu->isHidden());
    EXPECT_EQ(w().notebookPage(), "Editor");

    // inert shapes: value boxes, a plain label, the web view's picture
    auto* stamp = qobject_cast<QLineEdit*>(component("ItemTagData1"));
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp->pos(), QPoint(10, 20));
    EXPECT_TRUE(stamp->isReadOnly());
    EXPECT_TRUE(qobject_cast<QLineEdit*>(component("ItemTagData2")));
    EXPECT_TRUE(qobject_cast<QRadioButton*>(component("ItemTagData3"))) << "a radio item stays as built";
    auto* label = qobject_cast<QLabel*>(component("ItemTagLabel1"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "Mode");
    EXPECT_FALSE(component("WebBrowser1"));
    ASSERT_TRUE(component("Image1"));
    EXPECT_EQ(static_cast<QWidget*>(component("Image1"))->pos(), QPoint(300, 40));
    EXPECT_FALSE(component("Image2")) << "no picture file: nothing at its place";
    EXPECT_EQ(std::count_if(host().bindings.begin(), host().bindings.end(), [](const WidgetBinding& b) { return b.ItemID == 0; }), 1)
        << "one label record, not two";

    // the side panel and its pages in their order; a second entry is not offered
    auto* panel = w().findChild<EditorSidePanel*>(QStringLiteral("Panel1"));
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->Button1->text(), "Run Quantrove");
    EXPECT_EQ(panel->PageControl1->tabText(0), "Panel");
    EXPECT_EQ(panel->PageControl1->tabText(2), "  Tag");
    EXPECT_FALSE(panel->PageControl1->isTabVisible(7)) << "the siren page has no tab";
    EXPECT_EQ(panel->PageControl1->currentIndex(), 0);
    w().TagInitFlags_.HideBottomPanel = true;
    EXPECT_FALSE(PopupMenu2Popup(*shell));

    clock.setNow(46369.75);
    panel->Button1->click();
    EXPECT_FALSE(st.DesignMode);
    EXPECT_FALSE(st.RuntimeHalted);
    EXPECT_EQ(st.PanelBusy, 0);
    EXPECT_TRUE(st.PanelReady);
    EXPECT_EQ(w().notebookWidth(), 0);
    EXPECT_FALSE(showGrid(host()));
    EXPECT_TRUE(w().TimeEvent->enabled());
    EXPECT_TRUE(shell->data->TimerShowVal->enabled());
    ASSERT_TRUE(timer("PollData3"));
    EXPECT_TRUE(timer("PollData3")->enabled());
    EXPECT_EQ(shell->data->TimeDDE->interval(), 500) << "not the parked pace of the halt";
    EXPECT_EQ(w().TimeEmail->interval(), 100);
    EXPECT_TRUE(qobject_cast<QDateTimeEdit*>(component("ItemTagData1")));
    EXPECT_TRUE(qobject_cast<QComboBox*>(component("ItemTagData2")));
    EXPECT_TRUE(qobject_cast<QListWidget*>(component("ItemTagLabel1")));
    EXPECT_TRUE(component("WebBrowser1"));
    EXPECT_DOUBLE_EQ(value(QStringLiteral("SELECT LastModified FROM TagPanel WHERE PanelID = 1")).toDouble(), 46369.75);
    EXPECT_TRUE(w().ImgShoot->isHidden());
    EXPECT_FALSE(logText().contains(QStringLiteral("Start TALVO Quantrove\n").repeated(2)));
    EXPECT_EQ(logText().count(QStringLiteral("Start TALVO Quantrove")), 1) << "the restart writes no start line";
    // whoever reads the log afterwards sees the editor come and go
    QStringList editorLines;
    for (const QString& line : logText().split(QLatin1Char('\n')))
        if (line.contains(QLatin1String("; Editor "))) editorLines << line.section(QStringLiteral("; "), 1);
    EXPECT_EQ(editorLines, (QStringList{EditorEnteredLogLine, EditorLeftLogLine}));
}

// Leaving the editor on a pop-up panel shows the panel it belongs to; a
// pop-up panel without a parent becomes an ordinary panel and stays.
TEST_F(EditorEntryTest, RunQuantroveOnAPopUpPanelShowsItsParent)
{
    sql(QStringLiteral(R"(
INSERT INTO TagPanel (PanelID, PanelName, LandingPanel) VALUES (1, 'Main', 1);
INSERT INTO TagPanel (PanelID, PanelName, WebPanel, URL) VALUES (2, 'Detail', 1, 'Main'), (3, 'Orphan', 1, ' ');
INSERT INTO TagLabel (PanelID, ID, TagCaption) VALUES (2, 1, 'on the pop-up');
)"));
    start();
    struct Case {
        int edited;
        int shown;
        int webPanelAfter;
    };
    for (const Case c : {Case{2, 1, 1}, Case{3, 3, 0}}) {
        SCOPED_TRACE(c.edited);
        shell->services.EditPanel();
        ASSERT_TRUE(editorIsOpen());
        ASSERT_TRUE(ShowPanelInEditor(shell->editor->context, c.edited));
        Button1Click(*shell);
        EXPECT_EQ(w().state.CurrentPanelID, c.shown);
        EXPECT_FALSE(w().state.DesignMode);
        EXPECT_EQ(value(QStringLiteral("SELECT WebPanel FROM TagPanel WHERE PanelID = %1").arg(c.edited)).toInt(), c.webPanelAfter);
        if (c.edited == 2) EXPECT_FALSE(component("ItemTagLabel1")) << "the pop-up panel's widgets are gone";
    }
}

// A failure on the way in still opens the editor, so "Run Quantrove" and
// "Quit Application" stay within reach; the error is shown.
TEST_F(EditorEntryTest, FailedHaltStillOpensTheEditor)
{
    start();
    shell->services.CloseDeviceServer = [] { throw AppException(QStringLiteral("EOSError"), QStringLiteral("no answer")); };
    sql(QStringLiteral("INSERT INTO TagVariable (Notes, Scaling) VALUES ('Dev', '*1@3#1');"));
    QFile::link(QStringLiteral("/bin/true"), dir.filePath("talvo"));
    shell->services.EditPanel();
    EXPECT_TRUE(dialogs->showed(QStringLiteral("no answer")));
    EXPECT_TRUE(editorIsOpen());
    EXPECT_EQ(endedWith, -1);
    Button1Click(*shell);
    EXPECT_FALSE(w().state.DesignMode);
    EXPECT_TRUE(w().TimeEvent->enabled());
}

// A failure on the way back still leaves a running, uncovered dashboard.
TEST_F(EditorEntryTest, FailedRestartLeavesTheRuntimeRunning)
{
    start();
    shell->services.EditPanel();
    ASSERT_TRUE(editorIsOpen());
    shell->services.ReloadModbus = [] { throw AppException(QStringLiteral("EDatabaseError"), QStringLiteral("table is locked")); };
    Button1Click(*shell);
    RunState& st = w().state;
    EXPECT_TRUE(dialogs->showed(QStringLiteral("table is locked")));
    EXPECT_FALSE(st.DesignMode);
    EXPECT_FALSE(st.RuntimeHalted);
    EXPECT_EQ(st.PanelBusy, 0);
    EXPECT_TRUE(w().TimeEvent->enabled());
    EXPECT_TRUE(shell->data->TimerShowVal->enabled());
    EXPECT_TRUE(w().ImgShoot->isHidden());
    EXPECT_FALSE(w().DashboardPanel->isHidden());
    EXPECT_EQ(w().notebookWidth(), 0);
    EXPECT_EQ(endedWith, -1);
    const QStringList lines = logText().trimmed().split(QLatin1Char('\n'));
    EXPECT_TRUE(logText().contains(QStringLiteral("Exception! EDatabaseError: table is locked")));
    EXPECT_TRUE(lines.back().contains(EditorLeftAfterFailureLogLine)) << lines.back().toStdString();
    // the line tells what came back and what did not
    EXPECT_TRUE(lines.back().contains(QStringLiteral("did not come back: variables (table is locked)"))) << lines.back().toStdString();
    EXPECT_TRUE(lines.back().contains(QStringLiteral("came back: "))) << lines.back().toStdString();
    EXPECT_TRUE(lines.back().contains(QStringLiteral("dashboard"))) << lines.back().toStdString();
}

// A step of "Run Quantrove" that fails for a cause of its own while another
// program happens to read the file is a failure, told as one, not a wait for
// the file that would run the step again and again.
TEST_F(EditorEntryTest, AStepsOwnFailureWhileAnotherProgramReadsIsNoWaitForTheFile)
{
    start();
    shell->services.EditPanel();
    ASSERT_TRUE(editorIsOpen());
    std::optional<HeldFile> other;
    shell->services.ReloadModbus = [&] {
        other.emplace(shell->configPath(), Hold::Read);
        throw AppException(QStringLiteral("EDatabaseError"), QStringLiteral("no such column: TagItem.Scaling2"));
    };
    Button1Click(*shell);
    ASSERT_TRUE(other && other->held());
    EXPECT_FALSE(w().state.DesignMode);
    EXPECT_TRUE(boxContains(QStringLiteral("no such column: TagItem.Scaling2")));
    EXPECT_TRUE(logText().contains(QStringLiteral("Exception! EDatabaseError: no such column: TagItem.Scaling2"))) << logText().toStdString();
    const QString last = logText().trimmed().split(QLatin1Char('\n')).back();
    EXPECT_TRUE(last.contains(QStringLiteral("did not come back: variables (no such column"))) << last.toStdString();
}

// A restart whose first write the file refuses still brings back what the
// entry halted: the live date and choice inputs, the counter, the event
// engine, the value refresh and the tick; the error is shown.
TEST_F(EditorEntryTest, RestartWhoseFirstWriteFailsStillBringsEverythingBack)
{
    sql(QStringLiteral(R"(
INSERT INTO TagPanel (PanelID, PanelName, MenuLine1, LandingPanel) VALUES (1, 'Main', 'Home', 1);
INSERT INTO TagVariable (ID, Notes, DataType, DataDisplay, DefaultData, Scaling, RefreshInterval) VALUES
  (1, 'Stamp', 'Program Variables', 'Function DateTime', '', 'EDITOR', '1000'),
  (2, 'Mode', 'Program Variables', 'ASCII Strings', '[AUTO:MANUAL]', '', '1000'),
  (3, 'Ticks', 'Program Variables', 'Function Counter', '0', '', '1000');
INSERT INTO TagItem (PanelID, ID, Notes, DataDisplay, Scaling, ReadOnly, EnableOutput, PosX, PosY, TagWidth, TagHeight)
  VALUES (1, 1, 'Stamp', 'Function DateTime', 'EDITOR', 0, 1, 10, 20, 120, 22);
INSERT INTO TagItem (PanelID, ID, Notes, DataDisplay, DefaultData, ReadOnly, EnableOutput, PosX, PosY)
  VALUES (1, 2, 'Mode', 'ASCII Strings', '[AUTO:MANUAL]', 0, 1, 30, 60);
INSERT INTO TagEvent (PanelID, EventID, EventName) VALUES (1, 1, 'E');
)"));
    start();
    ASSERT_EQ(endedWith, -1) << shell->lastErrorText.toStdString();
    shell->services.EditPanel();
    ASSERT_TRUE(editorIsOpen());
    ASSERT_TRUE(qobject_cast<QLineEdit*>(component("ItemTagData1")));
    ASSERT_FALSE(shell->data->VrEvent->enabled());
    sql(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON TagPanel BEGIN SELECT RAISE(ABORT, 'the file is locked'); END;"));

    Button1Click(*shell);
    RunState& st = w().state;
    EXPECT_TRUE(boxContains(QStringLiteral("the file is locked")));
    EXPECT_FALSE(st.DesignMode);
    EXPECT_FALSE(st.RuntimeHalted);
    EXPECT_EQ(st.PanelBusy, 0);
    EXPECT_EQ(w().notebookWidth(), 0);
    EXPECT_FALSE(showGrid(host()));
    EXPECT_TRUE(qobject_cast<QDateTimeEdit*>(component("ItemTagData1"))) << "the live inputs, not the shapes";
    EXPECT_TRUE(qobject_cast<QComboBox*>(component("ItemTagData2")));
    ASSERT_TRUE(timer("PollData3"));
    EXPECT_TRUE(timer("PollData3")->enabled());
    EXPECT_TRUE(shell->data->VrEvent->enabled());
    EXPECT_TRUE(w().TimeEvent->enabled());
    EXPECT_TRUE(shell->data->TimerShowVal->enabled());
    EXPECT_TRUE(w().ImgShoot->isHidden());
    EXPECT_EQ(endedWith, -1);
}

// What the Panel page and the settings say when "Run Quantrove" is pressed:
// the pop-up check box, ticked but not saved, shows the parent panel; the
// bottom bar follows ShowMenu and HideBottomPanel as they are now.
TEST_F(EditorEntryTest, RunQuantroveReadsThePopUpCheckBoxAndAppliesTheBottomBar)
{
    sql(QStringLiteral("INSERT INTO TagPanel (PanelID, PanelName, LandingPanel) VALUES (1, 'Main', 1);"
                       "INSERT INTO TagPanel (PanelID, PanelName, WebPanel, URL) VALUES (2, 'Detail', 0, 'Main');"));
    start();
    ASSERT_FALSE(w().Panel5->isHidden());
    sql(QStringLiteral("UPDATE TagInit SET ShowMenu = 0, HideBottomPanel = 1;"));
    shell->services.EditPanel();
    ASSERT_TRUE(ShowPanelInEditor(shell->editor->context, 2));
    auto* page = w().findChild<PanelPage*>();
    ASSERT_TRUE(page);
    ASSERT_EQ(page->bsSkinDBEdit4->text(), "Main");
    page->cbWebPanel->setChecked(true);
    Button1Click(*shell);
    EXPECT_EQ(w().state.CurrentPanelID, 1);
    EXPECT_EQ(w().Button2->text(), "About TALVO");
    EXPECT_TRUE(w().Panel5->isHidden());
}

} // namespace
} // namespace qr::test

namespace qr::test {
namespace {

// The right-click menu is offered only at run time, with the bottom panel hidden.
TEST_F(EditorEntryTest, ContextMenuOnlyWhileTheRuntimeRunsWithTheBottomPanelHidden)
{
    start();
    struct Case {
        bool hideBottomPanel;
        int panelBusy;
        bool halted;
        bool shown;
    };
    for (const Case c : {Case{true, 0, false, true}, Case{false, 0, false, false}, Case{true, 1, false, false}, Case{true, 0, true, false}}) {
        w().TagInitFlags_.HideBottomPanel = c.hideBottomPanel;
        w().state.PanelBusy = c.panelBusy;
        w().state.RuntimeHalted = c.halted;
        EXPECT_EQ(PopupMenu2Popup(*shell), c.shown) << c.hideBottomPanel << c.panelBusy << c.halted;
    }
}

// The global options below the Panel page: "Save Configuration" stores only
// what was changed; the credential edits keep the password as its hash.
TEST_F(EditorEntryTest, GlobalOptionsAndCredentials)
{
    start();
    shell->services.EditPanel();
    auto* box = w().findChild<QWidget*>(QStringLiteral("GlobalOptions"));
    ASSERT_TRUE(box);
    auto* save = box->findChild<QPushButton*>(QStringLiteral("Label77"));
    save->click();
    EXPECT_FALSE(dialogs->showed(QStringLiteral("New Configuration Has Been Set.."))) << "nothing was edited";

    auto* lock = box->findChild<QCheckBox*>(QStringLiteral("cbLockPanel"));
    ASSERT_FALSE(lock->isChecked());
    lock->setChecked(true);
    save->click();
    EXPECT_TRUE(dialogs->showed(QStringLiteral("New Configuration Has Been Set..")));
    EXPECT_EQ(value(QStringLiteral("SELECT LockPanel FROM TagInit")).toInt(), 1);
    EXPECT_TRUE(w().TagInitFlags_.LockPanel);

    auto* user = box->findChild<QLineEdit*>(QStringLiteral("eUser"));
    auto* password = box->findChild<QLineEdit*>(QStringLiteral("ePassword"));
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    user->setText(QStringLiteral("chief"));
    password->setText(QStringLiteral("s3cret"));
    emit password->editingFinished();
    EXPECT_EQ(value(QStringLiteral("SELECT UserName FROM configurasi")).toString(), "chief");
    const QString stored = value(QStringLiteral("SELECT Password FROM configurasi")).toString();
    EXPECT_TRUE(PasswordHash::verify(QStringLiteral("s3cret"), stored));
    EXPECT_NE(stored, "s3cret");

    // the next entry asks for them
    Button1Click(*shell);
    shell->editor->askCredentials = [] { return std::optional<LoginAnswer>(LoginAnswer{"chief", "s3cret"}); };
    shell->services.EditPanel();
    EXPECT_TRUE(editorIsOpen());
}

// "Edit Popup Panel" and "Edit Image File" of the Pop-up and Image pages.
TEST_F(EditorEntryTest, PopUpPanelAndImageFileCommands)
{
    sql(QStringLiteral("INSERT INTO TagPanel (PanelID, PanelName, LandingPanel) VALUES (1, 'Main', 1), (2, 'Pop', 0);"));
    start();
    shell->services.EditPanel();
    EditorContext& c = shell->editor->context;
    EXPECT_FALSE(editPopUpPanel(c, 1)) << "the edited panel itself";
    EXPECT_FALSE(editPopUpPanel(c, 42)) << "no such panel";
    EXPECT_EQ(w().state.CurrentPanelID, 1);
    EXPECT_TRUE(editPopUpPanel(c, 2));
    EXPECT_EQ(w().state.CurrentPanelID, 2);

    auto opener = std::make_shared<RecordingDesktopOpen>();
    DesktopOpen::install(opener);
    QFile picture(dir.filePath("pump.bmp"));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.close();
    editImageFile(c, QStringLiteral("pump.bmp"));
    editImageFile(c, QStringLiteral("gone.bmp"));
    DesktopOpen::install(nullptr);
    ASSERT_EQ(opener->opened.size(), 1);
    EXPECT_EQ(QFileInfo(opener->opened[0]).fileName(), "pump.bmp");
    EXPECT_TRUE(dialogs->showed(QStringLiteral("File Images Not Found..!")));
}

// The same commands from the buttons of the Pop-up and Image pages, on their
// current rows.
TEST_F(EditorEntryTest, PopUpAndImagePagesButtonsEditTheirRowsPanelAndPicture)
{
    QFile picture(dir.filePath("pump.bmp"));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.close();
    sql(QStringLiteral("INSERT INTO TagPanel (PanelID, PanelName, LandingPanel) VALUES (1, 'Main', 1), (2, 'Pop', 0);"
                       "INSERT INTO TagLabel (PanelID, ID, TagCaption) VALUES (1, 3, 'Start');"
                       "INSERT INTO TagPopUp (PanelID, PopUpName, IDPanel, ComponentName, ComponentID) VALUES (1, 'Tank', 2, 'Text Label', 3);"
                       "INSERT INTO TagImages (PanelID, ID, ImageNotes, ImageLocation) VALUES (1, 7, 'Pump', '%1');")
            .arg(picture.fileName()));
    start();
    shell->services.EditPanel();
    auto* side = w().findChild<EditorSidePanel*>();
    ASSERT_TRUE(side);

    auto opener = std::make_shared<RecordingDesktopOpen>();
    DesktopOpen::install(opener);
    auto* editPicture = side->page(QStringLiteral("PageImage"))->findChild<QPushButton*>(QStringLiteral("bsSkinButton11"));
    ASSERT_TRUE(editPicture);
    EXPECT_EQ(editPicture->text(), "Edit Image File");
    editPicture->click();
    DesktopOpen::install(nullptr);
    ASSERT_EQ(opener->opened.size(), 1);
    EXPECT_EQ(QFileInfo(opener->opened[0]).fileName(), "pump.bmp");

    auto* editPanel = side->page(QStringLiteral("PagePopUp"))->findChild<QPushButton*>(QStringLiteral("bsSkinButton12"));
    ASSERT_TRUE(editPanel);
    EXPECT_EQ(editPanel->text(), "Edit Popup Panel");
    side->showPage(QStringLiteral("PagePopUp"));
    editPanel->click();
    EXPECT_EQ(w().state.CurrentPanelID, 2);
    EXPECT_EQ(side->PageControl1->currentWidget(), side->page(QStringLiteral("PagePanel")));
}

} // namespace
} // namespace qr::test
