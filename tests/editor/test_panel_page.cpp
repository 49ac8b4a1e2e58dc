// The editor's Panel page on a whole shell: the menu buttons kept in step
// with TagPanel, and panels created, applied, switched and deleted with
// their rows in the configuration file.
#include "shell/ShellFixture.h"

#include "common/AppException.h"
#include "dashboard/DesignGrid.h"
#include "dashboard/PanelHost.h"
#include "editor/EditorSidePanel.h"
#include "editor/pages/ItemPage.h"
#include "editor/pages/PanelPage.h"
#include "widgets/ColorField.h"
#include "shell/EditPanel.h"
#include "shell/MenuButtons.h"
#include "shell/WindowHandlers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

namespace qr::test {
namespace {

// Drives the editor's Panel page through a whole shell. Each test writes TagPanel and related rows
// by SQL, starts the shell, turns on design mode with EditPanel, then calls the page's handlers or
// clicks its buttons and checks both the widgets and the rows in the file. openEditor must run
// before any page handler, because it sets page. Tests that need other rows reset the shell and
// delete TagPanel first. Dialog answers are queued in dialogs->answers before the action that
// asks, and SQL triggers that raise ABORT make chosen writes fail.
class PanelPageTest : public ShellFixture {
protected:
    // Starts on the rows given and opens the editor.
    void openEditor(const QString& rows)
    {
        // The rows go in before start so that the shell reads them when it starts.
        sql(rows);
        start();
        // endedWith stays -1 while the program keeps running; any other value means start ended
        // it, and the shell's last error text explains why.
        ASSERT_EQ(endedWith, -1) << shell->lastErrorText.toStdString();
        // EditPanel turns on design mode, which builds the editor whose PanelPage is looked up
        // next.
        shell->services.EditPanel();
        ASSERT_TRUE(shell->main->state.DesignMode);
        // findChild returns the first PanelPage under the main window; every handler in these
        // tests is called on it.
        page = shell->main->findChild<PanelPage*>();
        ASSERT_TRUE(page);
    }
    MainWindow& w() { return *shell->main; }
    EditorContext& context() { return shell->editor->context; }
    // CurrentPanelID is the panel the editor shows, so it tells which panel a create, switch or
    // delete left on screen.
    int current() { return w().state.CurrentPanelID; }
    // The first value of the query is read as an int, so a group_concat holding a single PanelID
    // yields that ID rather than a count.
    int count(const QString& sql) { return value(sql).toInt(); }
    // Menu is indexed from zero while n counts from 1, as the Menu<N> names do, so menu(1) is
    // Menu[0].
    QPushButton* menu(int n) { return w().Menu[size_t(n - 1)]; }

    // Null until openEditor finds the page.
    PanelPage* page = nullptr;
};

// Panel 1 "Main" is the landing panel, with the given first menu line and 'Page' as its second.
// Ordinary panels follow with IDs from 2, names P2, P3 and so on, and MenuID 77, a value the menu
// pass should overwrite. For example, panels(2) adds P2 and P3.
QString panels(int ordinary, const QString& firstLine1 = QStringLiteral("Home"))
{
    QString rows = QStringLiteral("INSERT INTO TagPanel (PanelID, PanelName, MenuLine1, MenuLine2, LandingPanel) VALUES (1, 'Main', '%1', 'Page', 1);\n")
                       .arg(firstLine1);
    for (int i = 0; i < ordinary; ++i)
        rows += QStringLiteral("INSERT INTO TagPanel (PanelID, PanelName, MenuLine1, MenuLine2, MenuID) VALUES (%1, 'P%1', 'Line%1', 'Two', 77);\n")
                    .arg(i + 2);
    return rows;
}

// The landing panel always gets Menu1, and ordinary panels take Menu2 to Menu9 in PanelID order,
// eight at most.
TEST_F(PanelPageTest, MenuPassGivesTheLandingPanelMenu1AndTheNextEightTheirButtons)
{
    struct Case {
        int ordinary;
        // Menu9 is the highest button, so ten ordinary panels stop at 9.
        int lastButton;     // the last Menu<N> given a panel
        // A non-zero value is a fixed y for View Log, used when no button is left after the last
        // one given a panel.
        int viewLogTop;     // 0: the top of Menu<lastButton + 1>
    };
    // With 3 ordinary panels, IDs 2 to 4 take Menu2 to Menu4, and View Log sits at Menu5's top.
    // With 10, only Menu2 to Menu9 exist, so View Log goes to y 590.
    for (const Case c : {Case{3, 4, 0}, Case{10, 9, 590}}) {
        SCOPED_TRACE(c.ordinary);
        // Each case needs a fresh shell and an empty TagPanel, because openEditor starts the
        // program again on the new rows.
        shell.reset();
        sql(QStringLiteral("DELETE FROM TagPanel;"));
        openEditor(panels(c.ordinary, QStringLiteral("A very long first line")));
        // Hiding every button first shows that AssignMenuButtons itself shows the buttons it uses.
        for (QPushButton* b : w().Menu) b->hide();
        AssignMenuButtons(context());
        // "A very long first line" cut to 12 characters gives "A very long ", trailing space kept,
        // above the second line "Page".
        EXPECT_EQ(menu(1)->text(), "A very long \nPage") << "two lines of at most 12 characters";
        EXPECT_EQ(ComponentList::tagOf(menu(1)), 1);
        for (int n = 2; n <= c.lastButton; ++n) {
            EXPECT_FALSE(menu(n)->isHidden()) << n;
            EXPECT_EQ(ComponentList::tagOf(menu(n)), n) << "ordinary panels in PanelID order";
            // The pass writes each button's number back as MenuID and the button's index in
            // components as ComponentID.
            EXPECT_EQ(count(QStringLiteral("SELECT MenuID FROM TagPanel WHERE PanelID = %1").arg(n)), n);
            EXPECT_EQ(count(QStringLiteral("SELECT ComponentID FROM TagPanel WHERE PanelID = %1").arg(n)), w().components.indexOf(menu(n)));
        }
        for (int n = c.lastButton + 1; n <= 9; ++n) EXPECT_TRUE(menu(n)->isHidden()) << n;
        // fcShapeBtn1 is the View Log button; it takes the place of the first unused menu button.
        EXPECT_EQ(w().fcShapeBtn1->y(), c.viewLogTop ? c.viewLogTop : menu(c.lastButton + 1)->y());
        if (c.ordinary == 10) {
            // the ninth and tenth ordinary panels get no button and keep their MenuID
            EXPECT_EQ(count(QStringLiteral("SELECT MenuID FROM TagPanel WHERE PanelID = 10")), 77);
            EXPECT_EQ(count(QStringLiteral("SELECT MenuID FROM TagPanel WHERE PanelID = 11")), 77);
        }
    }
}

TEST_F(PanelPageTest, ApplyMovesTheLandingFlagAndReassignsButtonsOfSubPanels)
{
    // Panel 1 is the landing panel; panels 2 and 3 are ordinary.
    openEditor(panels(2));
    // the landing panel's flag off: the first other ordinary panel takes it
    page->cbLandingPanel->setChecked(false);
    // Button5Click writes the page's fields to the shown panel's row; here the landing flag passes
    // to panel 2, the first other ordinary panel.
    page->Button5Click();
    EXPECT_EQ(count(QStringLiteral("SELECT group_concat(PanelID) FROM TagPanel WHERE LandingPanel <> 0")), 2);

    // on again: the other landing panel loses it
    page->loadPage();
    page->cbLandingPanel->setChecked(true);
    page->ePanelName->setText(QStringLiteral("Renamed"));
    // The colour is stored as the plain integer 255, as the query below reads it back.
    page->setBackgroundColour(255);
    page->Button5Click();
    EXPECT_EQ(count(QStringLiteral("SELECT group_concat(PanelID) FROM TagPanel WHERE LandingPanel <> 0")), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT PanelName || ',' || BackgroundColor FROM TagPanel WHERE PanelID = 1")).toString(), "Renamed,255");

    // panel 2 becomes a sub-panel: panel 3 moves onto Menu2; Menu3 is not hidden, View Log moves onto it
    ASSERT_TRUE(ShowPanelInEditor(context(), 2));
    EXPECT_FALSE(menu(3)->isHidden());
    page->cbWebPanel->setChecked(true);
    // bsSkinDBEdit4 holds the parent panel name, here panel 1's new name.
    page->bsSkinDBEdit4->setText(QStringLiteral("Renamed"));
    page->Button5Click();
    // Panel 3 moves up to Menu2 once panel 2 no longer owns a button.
    EXPECT_EQ(ComponentList::tagOf(menu(2)), 3);
    EXPECT_FALSE(menu(3)->isHidden());
    EXPECT_EQ(w().fcShapeBtn1->y(), menu(3)->y());

    // an ordinary panel's caption change reaches its own button only
    ASSERT_TRUE(ShowPanelInEditor(context(), 3));
    page->eMenuLine1->setText(QStringLiteral("Pumps"));
    page->Button5Click();
    // Menu2 now belongs to panel 3; "Two" is the second line that panels() gave it.
    EXPECT_EQ(menu(2)->text(), "Pumps\nTwo");

    // the only ordinary panel gives up the landing flag with nobody to take it
    shell.reset();
    sql(QStringLiteral("DELETE FROM TagPanel;"));
    openEditor(panels(0));
    page->cbLandingPanel->setChecked(false);
    page->Button5Click();
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM TagPanel WHERE LandingPanel <> 0")), 0);
}

TEST_F(PanelPageTest, NewPanelAndSwitch)
{
    // Label 5 on panel 2 shows whether panel 2's widgets are built when the editor switches to it.
    openEditor(panels(1) + QStringLiteral("INSERT INTO TagLabel (PanelID, ID, TagCaption) VALUES (2, 5, 'on P2');"));
    // cancelled: nothing
    page->askPanelName = [] { return std::optional<QString>(); };
    page->bsSkinButton2Click();
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM TagPanel")), 2);

    // an empty name is taken as typed
    page->askPanelName = [] { return std::optional<QString>(QString()); };
    // An empty name is not refused; the new row gets PanelID 3, the next after panels 1 and 2.
    page->bsSkinButton2Click();
    const int made = current();
    EXPECT_EQ(made, 3);
    // The new row has an empty name, menu lines "New" and "Panel", background 13421772, no landing
    // flag, and MenuID 3, matching its button Menu3.
    EXPECT_EQ(value(QStringLiteral("SELECT PanelName || '|' || MenuLine1 || '|' || MenuLine2 || '|' || BackgroundColor || '|' || "
                                   "LandingPanel || '|' || MenuID FROM TagPanel WHERE PanelID = 3")).toString(),
              "|New|Panel|13421772|0|3");
    EXPECT_EQ(ComponentList::tagOf(menu(3)), 3);
    EXPECT_EQ(page->ePanelName->text(), "");
    EXPECT_TRUE(w().state.DesignMode);

    // switching to the panel already edited does nothing; another one is built in the editor
    page->choosePanel = [&] { return std::optional<int>(made); };
    page->bsSkinButton3Click();
    EXPECT_EQ(current(), made);
    page->choosePanel = [] { return std::optional<int>(2); };
    page->bsSkinButton3Click();
    EXPECT_EQ(current(), 2);
    EXPECT_EQ(page->ePanelName->text(), "P2");
    // The label with ID 5 is built as the component ItemTagLabel5.
    EXPECT_TRUE(w().components.find(QStringLiteral("ItemTagLabel5")));
    EXPECT_TRUE(showGrid(*w().findChild<PanelHost*>()));
    // Switching panels keeps the run-time halted while the editor is open.
    EXPECT_TRUE(w().state.RuntimeHalted);
    EXPECT_FALSE(w().TimeEvent->enabled()) << "the runtime stays halted";
    EXPECT_FALSE(w().ImgShoot->isVisible());

    // a panel that does not exist leaves the edited one on screen
    EXPECT_FALSE(ShowPanelInEditor(context(), 99));
    EXPECT_EQ(current(), 2);
    EXPECT_TRUE(w().components.find(QStringLiteral("ItemTagLabel5")));
}

TEST_F(PanelPageTest, PagesOpenOnTheirFirstRowsAndANewPanelShowsTheValuesOfANewRow)
{
    // Only the landing panel, holding two labels, one item and one image; the first label's values
    // differ from a new row's defaults.
    openEditor(panels(0) + QStringLiteral(R"(
INSERT INTO TagLabel (PanelID, ID, TagCaption, TagFontName, TagFontSize, TagFontColor, TagBackgroundColor, TagTransparent, TagAlign)
VALUES (1, 5, 'Hello', 'Sans', 12, 255, 65280, 0, 'Right Justify'), (1, 6, 'Second', 'Sans', 30, 0, 0, 0, 'Center');
INSERT INTO TagItem (PanelID, ID, Notes, DataDisplay, TagFontSize, TagFontColor, ReadOnly, TagAlign)
VALUES (1, 7, 'Level', 'Float', 14, 16711680, 0, 'Left Justify');
INSERT INTO TagImages (PanelID, ID, ImageNotes, ImageLocation, PosX, Visible) VALUES (1, 9, 'Pump', 'pump.png', 40, 1);
)"));
    auto* side = w().findChild<EditorSidePanel*>();
    ASSERT_TRUE(side);
    QWidget* label = side->page(QStringLiteral("PageLabel"));
    QWidget* picture = side->page(QStringLiteral("PageImage"));
    // PageTag is the ItemPage, which the test uses through its own members instead of by object
    // name.
    auto* item = qobject_cast<ItemPage*>(side->page(QStringLiteral("PageTag")));
    ASSERT_TRUE(label && picture && item);
    // These helpers read a field's value by its object name on a given page.
    auto spin = [](QWidget* page, const char* name) { return page->findChild<QSpinBox*>(QLatin1String(name))->value(); };
    auto colour = [](QWidget* page, const char* name) { return page->findChild<ColorField*>(QLatin1String(name))->value(); };
    auto text = [](QWidget* page, const char* name) { return page->findChild<QLineEdit*>(QLatin1String(name))->text(); };
    auto checked = [](QWidget* page, const char* name) { return page->findChild<QCheckBox*>(QLatin1String(name))->isChecked(); };

    // the editor fills each page from its first row, as its row loader does
    EXPECT_EQ(text(label, "eCaptionLabel"), "Hello");
    EXPECT_EQ(spin(label, "eFontSize"), 12);
    EXPECT_EQ(colour(label, "eFontColor"), 255);
    EXPECT_EQ(colour(label, "eBColor"), 65280);
    EXPECT_FALSE(checked(label, "eTransparent"));
    EXPECT_EQ(item->eRemarks->text(), "Level");
    EXPECT_EQ(item->eModFontSize->value(), 14);
    EXPECT_EQ(item->eModFontColor->value(), 16711680);
    EXPECT_TRUE(item->Button7->isEnabled());
    EXPECT_EQ(text(picture, "eImgNotes"), "Pump");
    EXPECT_EQ(spin(picture, "eImgX"), 40);
    EXPECT_EQ(side->PageControl1->currentWidget(), side->page(QStringLiteral("PagePanel"))) << "filling moves no page to the front";

    page->askPanelName = [] { return std::optional<QString>(QStringLiteral("Fresh")); };
    // Creating "Fresh" makes it the edited panel, which has no rows yet, so every page shows a new
    // row's values.
    page->bsSkinButton2Click();
    // Label: the new row's look; background, size fields and text length kept
    EXPECT_EQ(text(label, "eCaptionLabel"), "");
    EXPECT_EQ(spin(label, "eFontSize"), 8);
    EXPECT_EQ(colour(label, "eFontColor"), 0);
    EXPECT_EQ(colour(label, "eBColor"), 65280);
    EXPECT_TRUE(checked(label, "eTransparent"));
    EXPECT_EQ(label->findChild<QComboBox*>(QStringLiteral("eAlignment"))->currentText(), "Left Justify");
    EXPECT_FALSE(label->findChild<QPushButton*>(QStringLiteral("Button3"))->isEnabled());
    // Tag
    EXPECT_EQ(item->eRemarks->text(), "");
    EXPECT_EQ(item->ComboBox2->currentText(), "Boolean");
    EXPECT_TRUE(item->CheckReadOnly->isChecked());
    EXPECT_EQ(item->eModFontSize->value(), 8);
    EXPECT_EQ(item->eModFontColor->value(), 0);
    EXPECT_TRUE(item->eBevel->isChecked());
    EXPECT_EQ(item->eModFontBackground->value(), 13421772) << "the new panel's colour";
    EXPECT_EQ(item->eAlign->currentText(), "Center");
    EXPECT_EQ(item->eGaugeHeight->value(), 21);
    EXPECT_EQ(item->eGaugeWidth->value(), 80);
    EXPECT_FALSE(item->Button7->isEnabled());
    // Image
    EXPECT_EQ(text(picture, "eImgNotes"), "");
    EXPECT_FALSE(checked(picture, "eVisible"));
    EXPECT_EQ(spin(picture, "eImgX"), 0);
    EXPECT_FALSE(picture->findChild<QPushButton*>(QStringLiteral("Button9"))->isEnabled());
}

TEST_F(PanelPageTest, DeleteRemovesThePanelWithEverythingOnIt)
{
    // Panel 2 with one of everything; panel 1 with its own rows that must stay.
    QString rows = panels(1);
    // id is 10 for panel 1 and 20 for panel 2. The child tables are keyed by EventID or grid ID,
    // not PanelID, so the id ties their rows to a panel.
    for (int panel : {1, 2}) {
        const int id = panel * 10;
        rows += QStringLiteral(R"(
INSERT INTO TagEvent (PanelID, EventID, EventName) VALUES (%1, %2, 'E');
INSERT INTO TagCondition (EventID) VALUES (%2);
INSERT INTO TagAction (EventID) VALUES (%2);
INSERT INTO TagActionLabel (EventID) VALUES (%2);
INSERT INTO TagActionImages (EventID) VALUES (%2);
INSERT INTO TagActionApplication (EventID) VALUES (%2);
INSERT INTO TagActionMail (EventID) VALUES (%2);
INSERT INTO TagGrid (ID, PanelID) VALUES (%2, %1);
INSERT INTO TagColumns (ID) VALUES (%2);
INSERT INTO TagItem (PanelID, Notes) VALUES (%1, 'x');
INSERT INTO TagLabel (PanelID) VALUES (%1);
INSERT INTO TagImages (PanelID) VALUES (%1);
INSERT INTO TagPopUp (PanelID) VALUES (%1);
)").arg(panel).arg(id);
    }
    openEditor(rows);
    const QStringList tables = {"TagEvent", "TagCondition", "TagAction", "TagActionLabel", "TagActionImages", "TagActionApplication",
                                "TagActionMail", "TagGrid", "TagColumns", "TagItem", "TagLabel", "TagImages", "TagPopUp", "TagPanel"};
    // One row per table for each panel gives 14 rows per panel: 28 before the delete, 14 after.
    auto total = [&] {
        int n = 0;
        for (const QString& t : tables) n += count(QStringLiteral("SELECT count(*) FROM ") + t);
        return n;
    };
    ASSERT_TRUE(ShowPanelInEditor(context(), 2));

    // cancelled: nothing
    dialogs->answers = {Answer::Cancel};
    // SpeedButton1Click asks to confirm first; Cancel leaves every row.
    page->SpeedButton1Click();
    EXPECT_EQ(total(), 28);

    // a failure half-way removes nothing
    sql(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON TagPopUp BEGIN SELECT RAISE(ABORT, 'locked'); END;"));
    // deletePanel is called directly, so no confirmation is asked, and its failure comes out as an
    // AppException.
    EXPECT_THROW(deletePanel(context()), AppException);
    EXPECT_EQ(total(), 28);
    sql(QStringLiteral("DROP TRIGGER refuse;"));

    dialogs->answers = {Answer::Ok};
    page->SpeedButton1Click();
    EXPECT_TRUE(dialogs->showed(QStringLiteral("Are You Sure To Delete This Current Quantrove ?")));
    EXPECT_EQ(total(), 14) << "panel 1 keeps all of its rows";
    for (const QString& t : {QStringLiteral("TagEvent"), QStringLiteral("TagGrid"), QStringLiteral("TagItem"), QStringLiteral("TagLabel"),
                             QStringLiteral("TagImages"), QStringLiteral("TagPopUp"), QStringLiteral("TagPanel")})
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM %1 WHERE PanelID = 2").arg(t)), 0) << t.toStdString();
    // Conditions and columns hold no PanelID, so they are checked through panel 2's EventID and
    // grid ID, both 20.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM TagCondition WHERE EventID = 20")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM TagColumns WHERE ID = 20")), 0);
    EXPECT_EQ(current(), 1) << "the first panel is edited next";
    // Panel 2's button is hidden once its panel is gone.
    EXPECT_TRUE(menu(2)->isHidden());
    EXPECT_FALSE(menu(1)->isHidden());

    // the last panel: the default row takes its place
    dialogs->answers = {Answer::Ok};
    page->SpeedButton1Click();
    EXPECT_EQ(value(QStringLiteral("SELECT PanelName || '|' || MenuID || '|' || MenuLine1 || '|' || MenuLine2 || '|' || BackgroundColor || '|' "
                                   "|| LandingPanel FROM TagPanel")).toString(),
              "Main Panel|1|Home||13421772|1");
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM TagPanel")), 1);
    // Whatever PanelID the default row gets becomes the edited panel.
    EXPECT_EQ(current(), count(QStringLiteral("SELECT PanelID FROM TagPanel")));
    EXPECT_EQ(page->ePanelName->text(), "Main Panel");
    EXPECT_TRUE(w().state.DesignMode);
}

// Writes the file refuses, from the buttons as the designer presses them:
// each shows its error, the edited panel stays on screen with its rows, and
// the editor stays open with the runtime halted, however often it happens.
TEST_F(PanelPageTest, RefusedWritesShowTheirErrorAndLeaveTheEditorAsItWas)
{
    openEditor(panels(1) + QStringLiteral("INSERT INTO TagLabel (PanelID, ID, TagCaption) VALUES (2, 5, 'on P2');"));
    ASSERT_TRUE(ShowPanelInEditor(context(), 2));
    struct Case {
        const char* what;
        const char* trigger;
        QPushButton* button;
    };
    // A set name lets the create reach its insert into TagPanel, where the trigger refuses it.
    page->askPanelName = [] { return std::optional<QString>(QStringLiteral("Another")); };
    const Case cases[] = {
        {"delete", "BEFORE DELETE ON TagPanel", page->SpeedButton1},
        {"create", "BEFORE INSERT ON TagPanel", page->bsSkinButton2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case refuses the one write its button makes: the delete or the insert on TagPanel.
        sql(QStringLiteral("CREATE TRIGGER refuse %1 BEGIN SELECT RAISE(ABORT, 'the file is locked'); END;").arg(QLatin1String(c.trigger)));
        // Three attempts show that a refusal leaves nothing behind that changes the next attempt.
        for (int attempt = 0; attempt < 3; ++attempt) {
            // Clearing the list lets boxContains see only this attempt's box.
            dialogs->shown.clear();
            c.button->click();
            EXPECT_TRUE(boxContains(QStringLiteral("the file is locked")));
            EXPECT_EQ(endedWith, -1) << "the program goes on";
            EXPECT_TRUE(w().state.DesignMode);
            EXPECT_EQ(w().state.PanelBusy, 1);
            EXPECT_TRUE(w().state.RuntimeHalted);
            EXPECT_FALSE(w().TimeEvent->enabled()) << "the runtime stays halted";
            // The notebook keeps the editor's width, so the editor layout is not left half closed.
            EXPECT_EQ(w().notebookWidth(), EditorNotebookWidth);
            EXPECT_EQ(current(), 2);
            EXPECT_TRUE(w().components.find(QStringLiteral("ItemTagLabel5"))) << "the panel is not torn down";
        }
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM TagPanel")), 2);
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM TagLabel")), 1);
        EXPECT_EQ(value(QStringLiteral("SELECT LastKnownError FROM TagInit")).toInt(), 0) << "nothing recorded for the next start";
        sql(QStringLiteral("DROP TRIGGER refuse;"));
    }
}

TEST_F(PanelPageTest, ParentNameOfASubPanelMustNameAnOrdinaryPanel)
{
    // Panel 9 'Pop' is itself a sub-panel, so naming it as a parent is refused like an unknown
    // name.
    openEditor(panels(1) + QStringLiteral("INSERT INTO TagPanel (PanelID, PanelName, WebPanel, URL) VALUES (9, 'Pop', 1, 'Main');"));
    struct Case {
        const char* url;
        const char* error; // none: accepted
    };
    // "p2" is accepted as well as "P2", so the name match ignores letter case.
    for (const Case c : {Case{"", "Panel Name Is Empty"}, Case{"Nowhere", "Panel Name Is Not Found"}, Case{"Pop", "Panel Name Is Not Found"},
                         Case{"P2", nullptr}, Case{"p2", nullptr}}) {
        SCOPED_TRACE(c.url);
        dialogs->shown.clear();
        page->cbWebPanel->setChecked(true);
        page->bsSkinDBEdit4->setText(QString::fromLatin1(c.url));
        // bsSkinDBEdit4Exit runs the check that leaving the field runs; each refusal shows exactly
        // one message.
        page->bsSkinDBEdit4Exit();
        ASSERT_EQ(dialogs->shown.size(), c.error ? 1u : 0u);
        if (c.error) EXPECT_EQ(dialogs->shown[0].text, QString::fromLatin1(c.error));
    }
    // an ordinary panel's parent name is not checked
    dialogs->shown.clear();
    // With the sub-panel flag off, even an empty parent name passes.
    page->cbWebPanel->setChecked(false);
    page->bsSkinDBEdit4->setText(QString());
    page->bsSkinDBEdit4Exit();
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_EQ(count(QStringLiteral("SELECT WebPanel FROM TagPanel WHERE PanelID = 1")), 0) << "nothing is posted by the check";
}

// "Sirene Config" shows the siren page that has no tab.
TEST_F(PanelPageTest, SirenLinkShowsTheHiddenSirenPage)
{
    openEditor(panels(0));
    // Label113Click is the handler of the "Sirene Config" link.
    page->Label113Click();
    auto* side = w().findChild<EditorSidePanel*>();
    // PageSiren has no tab, so only this link makes it the current page.
    EXPECT_EQ(side->PageControl1->currentWidget()->objectName(), "PageSiren");
}

} // namespace
} // namespace qr::test
