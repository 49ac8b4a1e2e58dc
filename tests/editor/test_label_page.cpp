// The label page in a headless editor session: labels created, restyled,
// moved, linked and deleted, with the TagLabel rows and the widgets checked
// against each other after every step.
#include "EditorLabelsFixture.h"
#include "dashboard/LabelPass.h"
#include "dashboard/WidgetLook.h"
#include "widgets/ColorField.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <algorithm>
#include <QHeaderView>
#include <QTableWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

using namespace qr;
using namespace qr::test;

namespace {

class LabelPageTest : public EditorLabelsFixture {
protected:
    // Runs the fixture's setup first, so the context and window exist before the page is built on
    // them.
    void SetUp() override
    {
        EditorLabelsFixture::SetUp();
        // The page is parented to the fixture's window, so the window owns it and the raw pointer
        // needs no delete.
        page = new LabelPage(context, window.get());
        // Fills the fields from the rows stored at this point; tests that insert rows with SQL
        // afterwards call loadPage again.
        page->loadPage();
    }

    QLineEdit* caption() { return fieldOf<QLineEdit>(page, "eCaptionLabel"); }
    QSpinBox* number(const char* name) { return fieldOf<QSpinBox>(page, name); }
    QCheckBox* check(const char* name) { return fieldOf<QCheckBox>(page, name); }
    QLineEdit* link() { return fieldOf<QLineEdit>(page, "eLinkVar"); }
    // Label widgets are found by the name "ItemTagLabel" plus the ID, e.g. ID 5 gives
    // "ItemTagLabel5"; tests compare the result with nullptr when no such widget exists.
    QLabel* labelWidget(int id) { return components.findAs<QLabel>(QStringLiteral("ItemTagLabel%1").arg(id)); }
    // Reads one TagLabel column of the row with this ID as text, so flags and numbers compare as
    // strings such as "1" or "120".
    QString column(const char* c, int id) { return value(QStringLiteral("TagLabel"), QLatin1String(c), id).toString(); }

    // The stored row and the widget say the same.
    void expectRowAndWidgetAgree(int id)
    {
        // Tags every failure below with the label ID, so a failing check names the label it came
        // from.
        SCOPED_TRACE(id);
        const std::optional<LabelRow> row = readLabelRow(db, id);
        // A fatal assertion here returns from this helper only; the calling test goes on.
        ASSERT_TRUE(row);
        QLabel* l = labelWidget(id);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->text(), row->TagCaption);
        EXPECT_EQ(l->font().pointSize(), row->font.size);
        EXPECT_EQ(l->font().bold(), row->font.bold);
        EXPECT_EQ(l->font().italic(), row->font.italic);
        EXPECT_EQ(fontColorOf(l), row->font.color);
        EXPECT_EQ(colorOf(l), row->TagBackgroundColor);
        EXPECT_EQ(l->autoFillBackground(), !row->TagTransparent);
        EXPECT_EQ(l->alignment(), alignmentOf(row->TagAlign));
        // Word wrap is on exactly when a fixed text length is stored; the size is checked only
        // then, as the length by TagHeight, e.g. 120 by 30.
        EXPECT_EQ(l->wordWrap(), row->TagTextLength != 0);
        if (row->TagTextLength != 0) EXPECT_EQ(l->size(), QSize(row->TagTextLength, row->TagHeight));
        // The stored place is checked only on the dashboard surface, because in the preview panel
        // the label keeps its preview place.
        if (l->parentWidget() == surface) EXPECT_EQ(l->pos(), QPoint(row->PosX, row->PosY));
        // A link without "@=" gets the hand cursor: "Pump" gives the hand, while "@=Level" or no
        // link gives the arrow.
        const bool hand = !row->Notes.isEmpty() && !row->Notes.contains(QLatin1String("@="));
        EXPECT_EQ(l->cursor().shape(), hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
        EXPECT_EQ(ComponentList::tagOf(l), id);
    }

    // Owned by the fixture's window through its parent; the tests only borrow it.
    LabelPage* page = nullptr;
};

} // namespace

TEST_F(LabelPageTest, ALabelIsCreatedRestyledMovedLinkedAndDeleted)
{
    // Creates a new TagLabel row and makes it the page's current one.
    page->Button4Click();
    const int id = page->currentId();
    ASSERT_GT(id, 0);
    EXPECT_EQ(column("TagName", id), QStringLiteral("ItemTagLabel%1").arg(id));
    EXPECT_EQ(column("TagCaption", id), QStringLiteral("Untitled"));
    EXPECT_EQ(column("PanelID", id), QStringLiteral("1"));
    // The row exists at this point, but the widget is made only by the first apply.
    EXPECT_EQ(labelWidget(id), nullptr) << "a new label has no widget before its first apply";

    // Typing the caption applies it: the widget appears in the preview panel.
    caption()->setText(QStringLiteral("Tank 1"));
    // Setting the caption text triggers an apply, so the widget now exists.
    ASSERT_NE(labelWidget(id), nullptr);
    EXPECT_EQ(labelWidget(id)->parentWidget(), page->previewPanel());
    EXPECT_EQ(labelWidget(id)->pos(), QPoint(8, 8));
    EXPECT_EQ(column("TagCaption", id), QStringLiteral("Tank 1"));
    expectRowAndWidgetAgree(id);

    // Restyle: each field applies at once.
    check("eFontBold")->click();
    // Each of these field changes applies on its own; the agreement check below covers all five at
    // once.
    number("eFontSize")->setValue(14);
    fieldOf<ColorField>(page, "eFontColor")->setValue(255);
    check("eTransparent")->click();
    fieldOf<QComboBox>(page, "eAlignment")->setCurrentText(QStringLiteral("Right Justify"));
    expectRowAndWidgetAgree(id);
    EXPECT_EQ(column("TagFontBold", id), QStringLiteral("1"));
    // New labels start transparent ("1"), so the single click stores "0" and turns the widget's
    // background fill on.
    EXPECT_EQ(column("TagTransparent", id), QStringLiteral("0"));

    // A fixed text length wraps at that width with the format height; the
    // width field follows it. Length 0 sizes the label to its text again.
    number("lbHeight")->setValue(30);
    // The height is set first, so the fixed length of 120 gives a 120 by 30 label; the width field
    // copies the length.
    number("eTextLen")->setValue(120);
    EXPECT_EQ(number("lbWidth")->value(), 120);
    EXPECT_EQ(column("TagWidth", id), QStringLiteral("120"));
    EXPECT_EQ(column("TagTextLength", id), QStringLiteral("120"));
    expectRowAndWidgetAgree(id);
    // A length of 0 resets both width and height to 0 and marks the widget as auto-sized.
    number("eTextLen")->setValue(0);
    EXPECT_EQ(number("lbWidth")->value(), 0);
    EXPECT_EQ(number("lbHeight")->value(), 0);
    EXPECT_TRUE(labelWidget(id)->property(AutoSizeProperty).toBool());
    expectRowAndWidgetAgree(id);

    // In the preview panel the label keeps its place; once on the dashboard
    // the position fields place it.
    number("ePosX")->setValue(300);
    // X is stored, but the widget stays at the preview place (8, 8).
    EXPECT_EQ(labelWidget(id)->pos(), QPoint(8, 8));
    // Once the widget is moved onto the dashboard surface, the next apply places it using both
    // stored fields, X 300 and Y 140.
    labelWidget(id)->setParent(surface);
    number("ePosY")->setValue(140);
    EXPECT_EQ(labelWidget(id)->pos(), QPoint(300, 140));
    expectRowAndWidgetAgree(id);

    // The link is written by the next apply; a toggle link gets the hand, a
    // display link does not.
    link()->setText(QStringLiteral("Pump"));
    // The exit handler accepts the link but writes nothing; Notes changes only on the Button3
    // apply.
    EXPECT_TRUE(page->eLinkVarExit());
    EXPECT_EQ(column("Notes", id), QString());
    page->Button3Click();
    EXPECT_EQ(column("Notes", id), QStringLiteral("Pump"));
    expectRowAndWidgetAgree(id);
    // A display link with "@=" is accepted too, and after the apply the agreement check expects
    // the arrow cursor.
    link()->setText(QStringLiteral("@=Level"));
    EXPECT_TRUE(page->eLinkVarExit());
    page->Button3Click();
    expectRowAndWidgetAgree(id);

    // Delete: Cancel keeps everything, OK removes the row and the widget.
    dialogs.answers = {Answer::Cancel};
    // With the scripted Cancel answer, the row and the widget both survive.
    page->LbDeleteClick();
    EXPECT_EQ(count(QStringLiteral("TagLabel")), 1);
    EXPECT_NE(labelWidget(id), nullptr);
    dialogs.answers = {Answer::Ok};
    page->LbDeleteClick();
    EXPECT_TRUE(dialogs.showed(QStringLiteral("Are You Sure To Delete This Label Caption ?")));
    EXPECT_EQ(count(QStringLiteral("TagLabel")), 0);
    EXPECT_EQ(component(QStringLiteral("ItemTagLabel%1").arg(id)), nullptr);
    // Deleting the only row leaves no current row, shown as ID 0.
    EXPECT_EQ(page->currentId(), 0);
}

TEST_F(LabelPageTest, TheFirstTwoLabelsGetThePlainLookALaterOneCopiesTheLabelShownLast)
{
    page->Button4Click();
    const int first = page->currentId();
    EXPECT_EQ(column("TagFontName", first), QStringLiteral("Bahnschrift SemiBold"));
    EXPECT_EQ(column("TagFontSize", first), QStringLiteral("8"));
    // The new label's background is the value the test names as the panel's colour.
    EXPECT_EQ(column("TagBackgroundColor", first), QStringLiteral("5263440")) << "the panel's colour";
    EXPECT_EQ(column("TagTransparent", first), QStringLiteral("1"));
    EXPECT_EQ(column("TagAlign", first), QStringLiteral("Left Justify"));

    caption()->setText(QStringLiteral("Styled"));
    number("eFontSize")->setValue(20);
    check("eFontItalic")->click();
    // Created while a styled label is on the page, yet the second label still gets the plain size
    // 8 and no italic.
    page->Button4Click();
    const int second = page->currentId();
    EXPECT_EQ(column("TagFontSize", second), QStringLiteral("8"));
    EXPECT_EQ(column("TagFontItalic", second), QStringLiteral("0"));

    // The third label keeps the look on the page: show the styled one, then create.
    page->selectRow(first);
    page->Button4Click();
    const int third = page->currentId();
    EXPECT_EQ(column("TagFontSize", third), QStringLiteral("20"));
    EXPECT_EQ(column("TagFontItalic", third), QStringLiteral("1"));
    EXPECT_EQ(column("TagCaption", third), QStringLiteral("Untitled"));
    EXPECT_EQ(count(QStringLiteral("TagLabel")), 3);
}

TEST_F(LabelPageTest, TheRowLoaderFillsThePageAndAMissingFontIsKeptInTheRow)
{
    // The row is written directly, bypassing the page, so loadPage must run again to list it.
    sql(QStringLiteral("INSERT INTO TagLabel (PanelID, ID, TagName, TagCaption, TagFontName, TagFontSize, PosX, PosY, Notes) "
                       "VALUES (1, 7, 'ItemTagLabel7', 'Stored', 'No Such Font Family', 11, 50, 60, 'Pump')"));
    page->loadPage();
    EXPECT_EQ(page->currentId(), 7);
    EXPECT_EQ(caption()->text(), QStringLiteral("Stored"));
    // a font that is not installed: the list shows the one drawn in its
    // place, and the page names the stored one
    const QString standIn = QFontInfo(QFont(QStringLiteral("No Such Font Family"))).family();
    EXPECT_EQ(fieldOf<QComboBox>(page, "eFontName")->currentText(), standIn);
    auto* note = fieldOf<QLabel>(page, "eFontNote");
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->isVisibleTo(page) && note->text().contains(QStringLiteral("No Such Font Family")))
        << note->text().toStdString();
    EXPECT_EQ(number("ePosX")->value(), 50);
    EXPECT_EQ(link()->text(), QStringLiteral("Pump"));
    EXPECT_TRUE(fieldOf<QPushButton>(page, "Button3")->isEnabled());
    EXPECT_FALSE(state.LoadingEditor);
    // Loading only fills the fields; the label widget appears on the first apply.
    EXPECT_EQ(labelWidget(7), nullptr) << "loading the page applies nothing";
    EXPECT_EQ(colorOf(page->previewPanel()), 5263440) << "the preview shows the panel's colour";

    // The apply keeps the stored font name in the row and the stored size of 11 on the widget.
    page->Button3Click();
    EXPECT_EQ(column("TagFontName", 7), QStringLiteral("No Such Font Family"));
    ASSERT_NE(labelWidget(7), nullptr);
    EXPECT_EQ(labelWidget(7)->font().pointSize(), 11) << "the label shows a substitute font at the stored size";
}

TEST_F(LabelPageTest, FieldsApplyOnlyOnThePageInFrontWithoutLoadingOrALayoutDrag)
{
    page->Button4Click();
    const int id = page->currentId();
    // While a layout drag is under way, field changes are not applied.
    dragging = true;
    caption()->setText(QStringLiteral("During drag"));
    EXPECT_EQ(column("TagCaption", id), QStringLiteral("Untitled"));
    dragging = false;
    // The loading flag blocks applies in the same way; neither blocked change creates a widget.
    state.LoadingEditor = true;
    caption()->setText(QStringLiteral("While loading"));
    EXPECT_EQ(column("TagCaption", id), QStringLiteral("Untitled"));
    state.LoadingEditor = false;
    EXPECT_EQ(labelWidget(id), nullptr);

    // In a page control, only the page in front applies; its row loader
    // brings it to the front.
    QTabWidget tabs;
    auto* other = new QWidget;
    tabs.addTab(other, QStringLiteral("Panel"));
    tabs.addTab(page, QStringLiteral("Label"));
    tabs.setCurrentWidget(other);
    caption()->setText(QStringLiteral("Behind"));
    EXPECT_EQ(column("TagCaption", id), QStringLiteral("Untitled"));
    // Loading a row brings the page to the front, after which caption edits apply again.
    page->selectRow(id);
    EXPECT_EQ(tabs.currentWidget(), page);
    caption()->setText(QStringLiteral("In front"));
    EXPECT_EQ(column("TagCaption", id), QStringLiteral("In front"));
    // Returns the page to the fixture's window before the tabs go out of scope.
    page->setParent(window.get());
}

TEST_F(LabelPageTest, AnEmptyPageTellsThereIsNothingToApplyAndItsCaptionFieldCreatesTheFirstLabel)
{
    page->Button3Click();
    EXPECT_TRUE(dialogs.showed(QStringLiteral("No Text Label To Updated On Panel")));
    page->LbDeleteClick();
    // The single dialog shown is the apply message; delete with no row asks no confirmation.
    EXPECT_EQ(dialogs.shown.size(), 1u) << "deleting with no row asks nothing";

    // On an empty page, entering the caption field creates the first "Untitled" row for panel 1;
    // on a page that already has a row, it creates none.
    page->eCaptionLabelEnter();
    EXPECT_EQ(count(QStringLiteral("TagLabel"), QStringLiteral("PanelID = 1 AND TagCaption = 'Untitled'")), 1);
    page->eCaptionLabelEnter();
    EXPECT_EQ(count(QStringLiteral("TagLabel")), 1) << "a page with a row creates no second one";
}

TEST_F(LabelPageTest, ARefusedLinkIsToldAndKeptAsTyped)
{
    page->Button4Click();
    link()->setText(QStringLiteral("Level"));
    // "Level" without "@=" is refused with the data-type message, and the field keeps what was
    // typed.
    EXPECT_FALSE(page->eLinkVarExit());
    EXPECT_TRUE(dialogs.showed(QStringLiteral("iOVariable is Integer 16-bit (signed) Not Boolean Data Type")));
    EXPECT_EQ(link()->text(), QStringLiteral("Level"));
}

TEST_F(LabelPageTest, ApplyReplacesAListBoxOfTheSameNameWithOneLabel)
{
    // A stored label row whose name matches a list box registered with the same name and tag 3 at
    // the same place.
    sql(QStringLiteral("INSERT INTO TagLabel (PanelID, ID, TagName, TagCaption, PosX, PosY) VALUES (1, 3, 'ItemTagLabel3', 'Choice', 70, 80)"));
    auto* box = new QListWidget(surface);
    components.add(box, QStringLiteral("ItemTagLabel3"), 3);
    box->move(70, 80);
    page->loadPage();
    // The apply puts a label on the surface at the row's place (70, 80), and the name then appears
    // only once among the components.
    page->Button3Click();
    QLabel* l = labelWidget(3);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->parentWidget(), surface);
    EXPECT_EQ(l->pos(), QPoint(70, 80));
    int named = 0;
    for (int i = 0; i < components.count(); ++i)
        if (components.at(i)->objectName() == QLatin1String("ItemTagLabel3")) ++named;
    EXPECT_EQ(named, 1);
}

namespace {

// The rows of a page's list, top to bottom, by the ID each row keeps.
QList<int> listedIds(QTableWidget* list)
{
    QList<int> ids;
    // Each row carries its record ID in column 0 under Qt::UserRole, which is what the tests
    // compare against.
    for (int r = 0; r < list->rowCount(); ++r) ids << list->item(r, 0)->data(Qt::UserRole).toInt();
    return ids;
}

} // namespace

TEST_F(EditorLabelsFixture, ATitleClickOrdersTheLabelAndPictureLists)
{
    sql(QStringLiteral(R"(
INSERT INTO TagLabel (PanelID, ID, TagName, TagCaption) VALUES (1, 1, 'ItemTagLabel1', 'c'), (1, 2, 'B', 'a'), (1, 3, 'A', 'b');
INSERT INTO TagImages (PanelID, ID, TagName, ImageNotes) VALUES (1, 4, 'Image4', 'valve'), (1, 5, 'Image5', 'pump'), (1, 6, 'Image6', 'tank');
)"));
    // Both pages list the rows of panel 1, the panel the inserted rows belong to.
    state.CurrentPanelID = 1;
    struct Case {
        QWidget* page;
        const char* list;
        QList<int> ordered; // after the title click
    };
    auto* labels = new LabelPage(context, window.get());
    auto* pictures = new ImagePage(context, window.get());
    // Labels sort by TagName ('A' 3, 'B' 2, 'ItemTagLabel1' 1), not by caption; pictures sort by
    // ImageNotes (pump 5, tank 6, valve 4).
    for (const Case& c : {Case{labels, "ListTag", {3, 2, 1}}, Case{pictures, "ListImages", {5, 6, 4}}}) {
        SCOPED_TRACE(c.list);
        // loadPage is called through the EditorPage base, since both page types are held here as
        // plain widgets.
        static_cast<EditorPage*>(c.page)->loadPage();
        auto* list = fieldOf<QTableWidget>(c.page, c.list);
        ASSERT_TRUE(list);
        const QList<int> byId = listedIds(list);
        EXPECT_TRUE(std::is_sorted(byId.begin(), byId.end())) << "in ID order until a title is clicked";
        // The current row's ID is remembered so the test can check that sorting keeps it current.
        const int current = list->item(list->currentRow(), 0)->data(Qt::UserRole).toInt();
        // Emitting the header signal stands for a click on the first title.
        emit list->horizontalHeader()->sectionClicked(0);
        EXPECT_EQ(listedIds(list), c.ordered);
        EXPECT_EQ(list->item(list->currentRow(), 0)->data(Qt::UserRole).toInt(), current) << "the current row stays current";
    }
}
