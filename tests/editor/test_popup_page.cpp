// The editor's "Pop-up" page over a real configuration database: the
// choices follow the panel and the kind, saving moves the widget row's copy
// of the pop-up in one transaction (a failed save changes nothing), delete
// asks first, and the preview is placed by the side panel and the scroll
// and stores the place it is closed at.
#include "dashboard/DashboardFixture.h"
#include "editor/pages/PopUpPage.h"
#include "platform/Dialogs.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QSqlQuery>

using namespace qr;
using namespace qr::test;
using qr::editor::PopUpRow;

namespace {

// Fixture over a seeded database: panel 1 is the one being edited, and the page is built over a
// context whose preview callback records every request and, when closeAt is set, reports a close
// place at once.
class PopUpPageTest : public DashboardFixture {
protected:
    void SetUp() override
    {
        DashboardFixture::SetUp();
        // Panels 2 and 5 are web panels whose URL is 'Main', so they are the pop-up choices for
        // panel 1; panel 3 points elsewhere and panel 4 is no web panel. Label 3 lies on panel 2,
        // so it is not among panel 1's objects.
        sql(QStringLiteral(R"(
INSERT INTO TagPanel (PanelID, PanelName, WebPanel, URL) VALUES
  (1, 'Main', 0, ''), (2, 'Tank Pop', 1, 'Main'), (3, 'Other Pop', 1, 'Elsewhere'), (4, 'Plain', 0, 'Main'),
  (5, 'Valve Pop', 1, 'Main');
INSERT INTO TagLabel (PanelID, ID, TagCaption) VALUES (1, 1, 'Start'), (1, 2, 'Stop'), (2, 3, 'On the pop-up');
INSERT INTO TagItem (PanelID, ID, Notes) VALUES (1, 5, 'Level');
INSERT INTO TagImages (PanelID, ID, ImageNotes) VALUES (1, 7, 'Pump'), (1, 8, 'Valve');
)"));
        context.state = &state;
        context.dashboard = host;
        context.connectionName = TestConnection;
        context.dialogs = &dialogs;
        // Calling previewClosed from inside the callback stands for the operator closing the
        // preview while it is still open; later the test expects the page to have cleared
        // previewClosed once the callback returns.
        context.previewPopUp = [this](int panelId, int width, int height, int left, int top) {
            previews.push_back({panelId, width, height, left, top});
            if (closeAt) context.previewClosed(*closeAt);
        };
        // The context must be complete before the page is built, since the page is constructed
        // from it.
        page = std::make_unique<PopUpPage>(context);
        load();
    }
    void TearDown() override
    {
        // The page goes first, before the fixture tears down the dashboard and database its
        // context refers to.
        page.reset();
        DashboardFixture::TearDown();
    }

    void load()
    {
        // loadPage runs with LoadingEditor set, as during an editor load, and the flag is cleared
        // again for the edits that follow.
        state.LoadingEditor = true;
        page->loadPage();
        state.LoadingEditor = false;
    }
    template <class T>
    T* field(const char* name)
    {
        return page->findChild<T*>(QLatin1String(name));
    }
    // Selects the item by its text and then emits activated by hand, because setCurrentIndex alone
    // does not emit activated in Qt. A missing text fails the test and returns from this helper
    // only.
    void choose(const char* combo, const QString& text)
    {
        auto* c = field<QComboBox>(combo);
        const int i = c->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        c->setCurrentIndex(i);
        emit c->activated(i);
    }
    QStringList choices(const char* combo)
    {
        QStringList out;
        auto* c = field<QComboBox>(combo);
        for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
        return out;
    }
    // A pop-up opened by the label "Stop", showing "Tank Pop", stored.
    void createStopPopUp()
    {
        // Button 9 creates a new row and button 10 stores it. setText does not emit textEdited, so
        // the test emits it to mark the edit. The stored row gets IDPanel 2 and ComponentID 2, the
        // ID of the label "Stop".
        page->bsSkinButton9Click();
        auto* name = field<QLineEdit>("PopUpName");
        name->setText(QStringLiteral("Tank"));
        emit name->textEdited(name->text());
        choose("PopUpPanel", QStringLiteral("Tank Pop"));
        choose("ShowPopUpBy", QStringLiteral("Text Label"));
        choose("ObjectName", QStringLiteral("Stop"));
        page->bsSkinButton10Click();
    }
    // "IDPanel,PanelHeight,PanelWidth,PanelLeft,PanelTop" of a widget row.
    QString link(const QString& table, int id)
    {
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT IDPanel, PanelHeight, PanelWidth, PanelLeft, PanelTop FROM %1 WHERE ID = %2").arg(table).arg(id));
        if (!q.next()) return QStringLiteral("<none>");
        QStringList v;
        // Height comes before width here, so "2,250,400,0,0" means panel 2, height 250, width 400.
        for (int i = 0; i < 5; ++i) v << q.value(i).toString();
        return v.join(QLatin1Char(','));
    }
    // Each TagPopUp row becomes nine comma-joined columns, and rows are joined by '/' in ID order.
    // An empty table gives "".
    QString popUps()
    {
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT PanelID, PopUpName, IDPanel, PanelHeight, PanelWidth, PanelLeft, PanelTop, ComponentName, "
                              "ComponentID FROM TagPopUp ORDER BY ID"));
        QStringList rows;
        while (q.next()) {
            QStringList v;
            for (int i = 0; i < 9; ++i) v << q.value(i).toString();
            rows << v.join(QLatin1Char(','));
        }
        return rows.join(QLatin1Char('/'));
    }

    // The fields follow the argument order of previewPopUp. The defaulted == lets EXPECT_EQ
    // compare whole requests.
    struct Preview {
        int panelId, width, height, left, top;
        bool operator==(const Preview&) const = default;
    };
    ScriptedDialogs dialogs;
    EditorContext context;
    std::unique_ptr<PopUpPage> page;
    std::vector<Preview> previews;
    // When set, this is the rectangle every recorded preview reports as the place it was closed
    // at.
    std::optional<QRect> closeAt;
};

TEST_F(PopUpPageTest, ChoicesFollowThePanelAndTheKind)
{
    // A new row starts on panel 1 with height 250, width 400 and a place of 0,0.
    page->bsSkinButton9Click();
    EXPECT_EQ(choices("PopUpPanel"), (QStringList{"Tank Pop", "Valve Pop"})) << "web panels whose URL names this panel";
    const PopUpRow* r = page->currentRow();
    ASSERT_TRUE(r);
    EXPECT_EQ(std::tuple(r->PanelID, r->PanelHeight, r->PanelWidth, r->PanelLeft, r->PanelTop), std::tuple(1, 250, 400, 0, 0));

    // The objects come from TagLabel captions, TagItem notes and TagImages notes of panel 1 only,
    // so 'On the pop-up' on panel 2 never appears.
    const std::pair<QString, QStringList> cases[] = {
        {"Text Label", {"Start", "Stop"}},
        {"Item Tag", {"Level"}},
        {"Image", {"Pump", "Valve"}},
    };
    for (const auto& [kind, objects] : cases) {
        choose("ShowPopUpBy", kind);
        EXPECT_EQ(choices("ObjectName"), objects) << kind.toStdString();
    }
    // Clearing the kind and running the exit handler empties the object list.
    field<QComboBox>("ShowPopUpBy")->setCurrentIndex(-1);
    page->bsSkinDBComboBox6Exit();
    EXPECT_TRUE(choices("ObjectName").isEmpty()) << "no kind, no choices";
}

TEST_F(PopUpPageTest, PanelNameShowsThePanelTheRowNames)
{
    // one row on a pop-up panel of this panel, one on a panel that is not
    // (or no longer) one of them
    sql(QStringLiteral("INSERT INTO TagPopUp (ID, PanelID, PopUpName, IDPanel, ComponentName, ComponentID) VALUES "
                       "(1, 1, 'Tank', 2, 'Text Label', 1), (2, 1, 'Elsewhere', 3, 'Text Label', 2);"));
    // Reloading makes the first stored row (Tank, panel 2) current.
    load();
    auto* panel = field<QComboBox>("PopUpPanel");
    EXPECT_EQ(panel->currentText(), "Tank Pop");
    // Row 1 names panel 3, whose URL is not 'Main', so panel 3 is not among the choices.
    page->selectRow(1);
    EXPECT_EQ(panel->currentText(), "Other Pop") << "the stored panel is shown, not an empty field";
    EXPECT_EQ(panel->currentData().toInt(), 3);
    page->bsSkinButton10Click();
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT IDPanel FROM TagPopUp WHERE ID = 2")) && q.next());
    EXPECT_EQ(q.value(0).toInt(), 3) << "and kept when stored again";
}

// The widget row named by ComponentName and ComponentID holds a copy of the pop-up's panel, size
// and place. Every other widget row stays at zeros.
TEST_F(PopUpPageTest, SavingAndDeletingKeepTheWidgetRowInStep)
{
    createStopPopUp();
    EXPECT_EQ(popUps(), "1,Tank,2,250,400,0,0,Text Label,2");
    EXPECT_EQ(link("TagLabel", 2), "2,250,400,0,0");
    EXPECT_EQ(link("TagLabel", 1), "0,0,0,0,0");

    // the link moves when the row is stored, not while it is edited
    choose("ShowPopUpBy", QStringLiteral("Image"));
    choose("ObjectName", QStringLiteral("Valve"));
    field<QSpinBox>("PopUpWidth")->setValue(500);
    EXPECT_TRUE(page->modified());
    EXPECT_EQ(link("TagLabel", 2), "2,250,400,0,0");
    // Storing clears the copy on label 2 and writes it to image 8, with width 500 as the third
    // value.
    page->bsSkinButton10Click();
    EXPECT_EQ(link("TagLabel", 2), "0,0,0,0,0");
    EXPECT_EQ(link("TagImages", 8), "2,250,500,0,0");
    EXPECT_EQ(popUps(), "1,Tank,2,250,500,0,0,Image,8");

    // a second pop-up, stored by going back to the first row
    page->bsSkinButton9Click();
    choose("PopUpPanel", QStringLiteral("Valve Pop"));
    choose("ShowPopUpBy", QStringLiteral("Item Tag"));
    choose("ObjectName", QStringLiteral("Level"));
    page->selectRow(0);
    EXPECT_EQ(link("TagItem", 5), "5,250,400,0,0");
    load();
    EXPECT_EQ(field<QListWidget>("ListPopUp")->count(), 2) << "both stored";

    // Only Cancel is scripted. Once it is used up, the next questions let the delete go ahead, as
    // the expectations below show.
    dialogs.answers = {Answer::Cancel};
    page->Label151Click();
    EXPECT_EQ(dialogs.shown.back().text, "Are You Sure To Delete This Windows Pop-Up ?");
    EXPECT_EQ(link("TagImages", 8), "2,250,500,0,0") << "cancelled";
    // After the reload the current row is the Valve image pop-up. Deleting it clears image 8's
    // copy, and the row left over has an empty name because the second pop-up was never named.
    page->Label151Click();
    EXPECT_EQ(link("TagImages", 8), "0,0,0,0,0");
    EXPECT_EQ(popUps(), "1,,5,250,400,0,0,Item Tag,5");
    page->Label151Click();
    EXPECT_EQ(popUps(), "");
    EXPECT_EQ(link("TagItem", 5), "0,0,0,0,0");

    // With no row left, the delete returns before asking anything.
    const size_t asked = dialogs.shown.size();
    page->Label151Click();
    EXPECT_EQ(dialogs.shown.size(), asked) << "nothing to delete: no question";
}

// "Create New Window Pop-up" and then another row of the list (or a second
// "Create New Window Pop-up"): a new row nobody changed is dropped, as if
// never made; a changed one, or one stored with "Update Quantrove", is kept.
TEST_F(PopUpPageTest, ANewPopUpNobodyChangedIsDroppedWhenLeft)
{
    sql(QStringLiteral("INSERT INTO TagPopUp (ID, PanelID, PopUpName, IDPanel) VALUES (1, 1, 'Tank', 2);"));
    load();
    auto* list = field<QListWidget>("ListPopUp");
    auto* create = field<QPushButton>("bsSkinButton9");
    ASSERT_TRUE(list && create);
    // A snapshot of the stored rows, compared after each step.
    const QString stored = popUps();

    create->click();
    list->setCurrentRow(0);
    EXPECT_EQ(popUps(), stored);
    EXPECT_EQ(list->count(), 1);
    EXPECT_EQ(page->currentRow()->PopUpName, "Tank");

    // The second create drops the first new row, which is still untouched, so the list holds the
    // stored row and one new row.
    create->click();
    create->click();
    EXPECT_EQ(list->count(), 2) << "the first new row went with the second";
    list->setCurrentRow(0);
    EXPECT_EQ(popUps(), stored);
    EXPECT_EQ(list->count(), 1);

    create->click();
    auto* name = field<QLineEdit>("PopUpName");
    name->setText(QStringLiteral("Valve"));
    emit name->textEdited(name->text());
    list->setCurrentRow(0);
    // A changed new row is stored with no panel or object chosen: IDPanel 0, an empty
    // ComponentName and ComponentID 0.
    EXPECT_EQ(popUps(), stored + "/1,Valve,0,250,400,0,0,,0") << "a changed row is stored when left";

    create->click();
    field<QPushButton>("bsSkinButton10")->click(); // "Update Quantrove" stores it as it is
    EXPECT_EQ(popUps(), stored + "/1,Valve,0,250,400,0,0,,0/1,,0,250,400,0,0,,0");
}

TEST_F(PopUpPageTest, AFailedSaveChangesNoRow)
{
    createStopPopUp();
    choose("ShowPopUpBy", QStringLiteral("Image"));
    choose("ObjectName", QStringLiteral("Pump"));
    // With TagImages renamed away, linking the Pump image fails inside the save's transaction, and
    // the exception leaves the page.
    sql(QStringLiteral("ALTER TABLE TagImages RENAME TO TagImagesAway;"));
    EXPECT_ANY_THROW(page->bsSkinButton10Click());
    sql(QStringLiteral("ALTER TABLE TagImagesAway RENAME TO TagImages;"));
    // The rollback also undoes the clearing of label 2's copy, so the database is as it was before
    // the save.
    EXPECT_EQ(popUps(), "1,Tank,2,250,400,0,0,Text Label,2");
    EXPECT_EQ(link("TagLabel", 2), "2,250,400,0,0") << "the unlink went back with the rest";
    EXPECT_EQ(link("TagImages", 7), "0,0,0,0,0");
    EXPECT_TRUE(page->modified()) << "the edit is still there to be stored";
    page->bsSkinButton10Click();
    EXPECT_EQ(link("TagImages", 7), "2,250,400,0,0");
}

// Expected places follow the stored one: left 500 minus the horizontal scroll of 100 plus 352
// gives 752, and top 200 minus the vertical scroll of 50 gives 150. Closing at (800,170) stores
// 800−352+100=548 and 170+50=220.
TEST_F(PopUpPageTest, PreviewIsPlacedByTheSidePanelAndTheScrollAndStoresWhereItIsClosed)
{
    window->resize(400, 300);
    panel->resize(400, 300);
    window->show();
    panel->horizontalScrollBar()->setValue(100);
    panel->verticalScrollBar()->setValue(50);
    // The scroll bar only takes 100 if its range allows it. Otherwise every expected place below
    // would be off.
    ASSERT_EQ(panel->horizontalScrollBar()->value(), 100);
    createStopPopUp();

    struct Case {
        int left, top;         // stored place
        Preview opened;        // what the preview is opened with
        QRect closed;          // where the operator leaves it
        QString stored;        // the widget row afterwards
    };
    const Case cases[] = {
        {500, 200, {2, 400, 250, 752, 150}, {752, 150, 400, 250}, "2,250,400,500,200"}, // not moved: same place again
        {500, 200, {2, 400, 250, 752, 150}, {800, 170, 300, 200}, "2,200,300,548,220"},
        {0, 0, {2, 400, 250, 0, 0}, {600, 300, 400, 250}, "2,250,400,348,350"},         // centred
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        // Size and place are reset on each pass, because the previous close stored a new place
        // into the row.
        field<QSpinBox>("PopUpHeight")->setValue(250);
        field<QSpinBox>("PopUpWidth")->setValue(400);
        field<QSpinBox>("PopUpLeft")->setValue(c.left);
        field<QSpinBox>("PopUpTop")->setValue(c.top);
        previews.clear();
        closeAt = c.closed;
        page->PopUpImageClick();
        ASSERT_EQ(previews.size(), 1u);
        EXPECT_EQ(previews[0], c.opened);
        // The place the preview is closed at is written straight to the widget row, and the page
        // is not left modified.
        EXPECT_EQ(link("TagLabel", 2), c.stored);
        EXPECT_FALSE(page->modified());
    }
    EXPECT_FALSE(context.previewClosed) << "only while the preview is open";

    // a pop-up whose widget row is gone shows nothing
    sql(QStringLiteral("DELETE FROM TagLabel WHERE ID = 2;"));
    previews.clear();
    page->PopUpImageClick();
    EXPECT_TRUE(previews.empty());
}

} // namespace
