// The clone commands: a whole panel copied into an empty one, and single
// rows copied within the panel, each in one transaction.
#include "EditorLabelsFixture.h"
#include "editor/clone/CloneRows.h"
#include "common/AppException.h"
#include "editor/clone/PanelClone.h"

#include <QLabel>
#include <QSqlRecord>

using namespace qr;
using namespace qr::test;

namespace {

// Panel 3 starts empty, with a background colour of 111 and a MenuLine1 of 'Keep', so the tests
// can check that a clone changes only its background. The two callbacks count how often the
// dashboard is rebuilt and the pages are reloaded.
class CloneTest : public EditorLabelsFixture {
protected:
    void SetUp() override
    {
        // The base SetUp runs first because the inserts below go through the fixture's database.
        EditorLabelsFixture::SetUp();
        // Panel 2 is the source: two REST grids (three and two header
        // columns), four items, one label and two pictures.
        sql(QStringLiteral(R"(
INSERT INTO TagPanel (PanelID, PanelName, BackgroundColor, MenuLine1) VALUES (3, 'Empty', 111, 'Keep');
INSERT INTO TagGrid (ID, PanelID, GridName, PosX, PosY, ChartLeft, Password) VALUES (10, 2, 'Rates', 15, 25, 7, 'pw'), (11, 2, 'Stock', 5, 6, 0, '');
INSERT INTO TagColumns (ID, Columns, Caption, MinColor) VALUES (10, 0, 'A', 1), (10, 1, 'B', 2), (10, 2, 'C', 3), (11, 0, 'X', 4), (11, 1, 'Y', 5);
INSERT INTO TagItem (PanelID, ID, TagName, Notes, PosX, PosY, RePos, ChartName, IDPanel, PanelWidth) VALUES
  (2, 20, 'ItemTagData20', 'Pump', 10, 20, 1, 'Chart1', 1, 300),
  (2, 21, 'ItemTagData21', 'Level', 30, 40, 0, 'Chart1', 0, 0),
  (2, 22, 'ItemTagData22', 'Level', 50, 60, 0, '', 0, 0),
  (2, 23, 'ItemTagData23', 'Pump', 70, 80, 0, '', 0, 0);
INSERT INTO TagLabel (PanelID, ID, TagName, TagCaption, PosX, PosY, IDPanel, TagFontSize) VALUES (2, 30, 'ItemTagLabel30', 'Source label', 90, 100, 1, 13);
INSERT INTO TagImages (PanelID, ID, TagName, ImageNotes, ImageLocation, PosX, PosY) VALUES
  (2, 40, 'Image40', 'one', 'one.png', 1, 2), (2, 41, 'Image41', 'two', 'two.png', 3, 4);
INSERT INTO TagPopUp (PanelID, PopUpName) VALUES (2, 'not copied');
INSERT INTO TagEvent (PanelID, EventName) VALUES (2, 'not copied');
)"));
        // Panel 3, the empty one, is the current panel, so it is the target that the panel clone
        // fills.
        state.CurrentPanelID = 3;
        // The rebuild both counts and really rebuilds the host, so that host->bindings reflects
        // the copied rows when the first test reads it.
        context.rebuildDashboard = [this] {
            ++rebuilds;
            RebuildDashboard(*host);
        };
        // The page reload is only counted.
        context.reloadPages = [this] { ++reloads; };
    }

    // Every column of a copied row other than those named equals the source's.
    void expectCopied(const QString& table, const QString& key, int source, int copy, const QStringList& differing)
    {
        QSqlQuery a(db), b(db);
        // The multi-argument arg fills %1 and %2, and the next arg fills %3. For example,
        // ("TagGrid", "ID", 10) gives SELECT * FROM TagGrid WHERE ID = 10. An ASSERT failing here
        // leaves only this helper, not the test.
        ASSERT_TRUE(a.exec(QStringLiteral("SELECT * FROM %1 WHERE %2 = %3").arg(table, key).arg(source)) && a.next());
        ASSERT_TRUE(b.exec(QStringLiteral("SELECT * FROM %1 WHERE %2 = %3").arg(table, key).arg(copy)) && b.next());
        const QSqlRecord rec = a.record();
        // Both rows come from SELECT * on the same table, so field i means the same column in a
        // and b.
        for (int i = 0; i < rec.count(); ++i) {
            if (differing.contains(rec.fieldName(i))) continue;
            // The failure message names the column, for example TagGrid.PosX.
            EXPECT_EQ(a.value(i), b.value(i)) << table.toStdString() << "." << rec.fieldName(i).toStdString();
        }
    }
    // Returns the IDs in ascending order. The tests pair copies[i] with sources[i], so they expect
    // the copies to get rising IDs in the order of their sources.
    std::vector<int> ids(const QString& table, const QString& where)
    {
        std::vector<int> out;
        QSqlQuery q(db);
        // An EXPECT rather than an ASSERT: a failed query gives an empty list, and the size checks
        // that follow report it.
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT ID FROM %1 WHERE %2 ORDER BY ID").arg(table, where)));
        while (q.next()) out.push_back(q.value(0).toInt());
        return out;
    }

    int rebuilds = 0, reloads = 0;
};

} // namespace

TEST_F(CloneTest, APanelIsCopiedIntoAnEmptyPanel)
{
    variable(QStringLiteral("Pump"), QStringLiteral("1"));
    const int level = variable(QStringLiteral("Level"), QStringLiteral("7"));
    // The chooser always answers panel 2, the seeded source.
    EXPECT_TRUE(cloneFromOtherPanel(context, [] { return 2; }));
    // The copied items are built and bound to their variables' values.
    ASSERT_FALSE(host->bindings.empty());
    // Each built widget is bound to the registry slot of the variable its Notes names.
    for (const WidgetBinding& b : host->bindings) EXPECT_EQ(b.ValueIndex, registry.indexOf(b.Notes)) << b.Notes.toStdString();
    EXPECT_GE(level, 0);
    EXPECT_FALSE(state.SuppressEditorScroll);
    // The whole copy ends in exactly one rebuild and one page reload.
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(reloads, 1);

    const std::vector<int> grids = ids(QStringLiteral("TagGrid"), QStringLiteral("PanelID = 3"));
    ASSERT_EQ(grids.size(), 2u);
    // Only the new key and the target panel may differ from the source grid.
    expectCopied(QStringLiteral("TagGrid"), QStringLiteral("ID"), 10, grids[0], {QStringLiteral("ID"), QStringLiteral("PanelID")});
    expectCopied(QStringLiteral("TagGrid"), QStringLiteral("ID"), 11, grids[1], {QStringLiteral("ID"), QStringLiteral("PanelID")});
    // The header rows follow their grid's new ID: three for the copy of 10 and two for the copy of
    // 11, as seeded.
    EXPECT_EQ(count(QStringLiteral("TagColumns"), QStringLiteral("ID = %1").arg(grids[0])), 3);
    EXPECT_EQ(count(QStringLiteral("TagColumns"), QStringLiteral("ID = %1").arg(grids[1])), 2);
    // The values of the header rows come along too, not just their number.
    EXPECT_EQ(count(QStringLiteral("TagColumns"), QStringLiteral("ID = %1 AND Caption = 'C' AND MinColor = 3").arg(grids[0])), 1);

    // Each widget table, with the name prefix its TagName uses and its source IDs in ascending
    // order to match ids().
    const struct {
        const char* table;
        const char* prefix;
        std::vector<int> sources;
    } widgets[] = {{"TagItem", "ItemTagData", {20, 21, 22, 23}}, {"TagLabel", "ItemTagLabel", {30}}, {"TagImages", "Image", {40, 41}}};
    for (const auto& w : widgets) {
        const QString table = QLatin1String(w.table);
        const std::vector<int> copies = ids(table, QStringLiteral("PanelID = 3"));
        ASSERT_EQ(copies.size(), w.sources.size()) << w.table;
        for (size_t i = 0; i < copies.size(); ++i) {
            expectCopied(table, QStringLiteral("ID"), w.sources[i], copies[i],
                         {QStringLiteral("ID"), QStringLiteral("PanelID"), QStringLiteral("TagName")});
            // TagName is rebuilt from the new ID. If the first item copy got ID 24, its name must
            // be ItemTagData24.
            EXPECT_EQ(value(table, QStringLiteral("TagName"), copies[i]).toString(), QLatin1String(w.prefix) + QString::number(copies[i]));
        }
    }
    // The pop-up and event rows of panel 2 stay behind.
    EXPECT_EQ(count(QStringLiteral("TagPopUp"), QStringLiteral("PanelID = 3")), 0);
    EXPECT_EQ(count(QStringLiteral("TagEvent"), QStringLiteral("PanelID = 3")), 0);
    // Only the background colour of the panel changes.
    EXPECT_EQ(value(QStringLiteral("TagPanel"), QStringLiteral("BackgroundColor"), 3, QStringLiteral("PanelID")).toInt(), 255);
    EXPECT_EQ(value(QStringLiteral("TagPanel"), QStringLiteral("PanelName"), 3, QStringLiteral("PanelID")).toString(), QStringLiteral("Empty"));
    EXPECT_EQ(value(QStringLiteral("TagPanel"), QStringLiteral("MenuLine1"), 3, QStringLiteral("PanelID")).toString(), QStringLiteral("Keep"));
    // The source is untouched.
    EXPECT_EQ(count(QStringLiteral("TagItem"), QStringLiteral("PanelID = 2")), 4);
}

TEST_F(CloneTest, APanelThatIsNotEmptyOrACancelledChoiceCopiesNothing)
{
    // Each filler puts a single row of a different table into panel 3, and that row alone makes
    // the panel count as not empty.
    const char* fillers[] = {"INSERT INTO TagPopUp (PanelID) VALUES (3)", "INSERT INTO TagEvent (PanelID) VALUES (3)",
                             "INSERT INTO TagImages (PanelID) VALUES (3)"};
    for (const char* filler : fillers) {
        SCOPED_TRACE(filler);
        sql(QLatin1String(filler));
        dialogs.shown.clear();
        bool asked = false;
        // The chooser must not run: the panel is refused before any source is asked for.
        EXPECT_FALSE(cloneFromOtherPanel(context, [&] { asked = true; return 2; }));
        EXPECT_FALSE(asked);
        EXPECT_TRUE(dialogs.showed(QLatin1String(NotEmptyPanelText)));
        // The row is removed again, so that each filler is tested on its own.
        sql(QStringLiteral("DELETE FROM TagPopUp WHERE PanelID = 3; DELETE FROM TagEvent WHERE PanelID = 3; DELETE FROM TagImages WHERE PanelID = 3;"));
    }
    // 0, the target panel itself, and 99 are each refused after the choice is made.
    for (int chosen : {0, 3, 99}) {
        SCOPED_TRACE(chosen);
        EXPECT_FALSE(cloneFromOtherPanel(context, [&] { return chosen; }));
        EXPECT_FALSE(state.SuppressEditorScroll);
    }
    // After all the refused attempts, panel 3 still has no rows, has its old colour and was never
    // rebuilt.
    EXPECT_TRUE(clone::panelIsEmpty(db, 3));
    EXPECT_EQ(value(QStringLiteral("TagPanel"), QStringLiteral("BackgroundColor"), 3, QStringLiteral("PanelID")).toInt(), 111);
    EXPECT_EQ(rebuilds, 0);
}

TEST_F(CloneTest, AFailedPanelCopyLeavesNoRowBehind)
{
    // The trigger aborts every insert into TagImages, so the copy fails partway through, inside
    // its transaction.
    sql(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON TagImages BEGIN SELECT RAISE(ABORT, 'disk full'); END;"));
    EXPECT_THROW(clone::copyPanelRows(db, 3, 2), AppException);
    // Whatever was inserted before the failure is rolled back: no rows on panel 3, only the five
    // seeded header rows, and the colour is unchanged.
    EXPECT_TRUE(clone::panelIsEmpty(db, 3));
    EXPECT_EQ(count(QStringLiteral("TagColumns")), 5);
    EXPECT_EQ(value(QStringLiteral("TagPanel"), QStringLiteral("BackgroundColor"), 3, QStringLiteral("PanelID")).toInt(), 111);
}

TEST_F(CloneTest, SingleRowsAreCopiedWithinTheirPanel)
{
    // Single-row copies stay on their panel, here panel 2.
    state.CurrentPanelID = 2;
    const int grid = clone::copyRow(db, clone::RowKind::RestGrid, 10, 2);
    // The copy gets a new ID above both seeded grids, 10 and 11.
    ASSERT_GT(grid, 11);
    // PanelID is not excluded, because the copy stays on the source's panel.
    expectCopied(QStringLiteral("TagGrid"), QStringLiteral("ID"), 10, grid, {QStringLiteral("ID")});
    EXPECT_EQ(count(QStringLiteral("TagColumns"), QStringLiteral("ID = %1").arg(grid)), 3);
    // The source grid keeps its three header rows.
    EXPECT_EQ(count(QStringLiteral("TagColumns"), QStringLiteral("ID = 10")), 3);

    const int item = clone::copyRow(db, clone::RowKind::Item, 20, 2);
    expectCopied(QStringLiteral("TagItem"), QStringLiteral("ID"), 20, item, {QStringLiteral("ID"), QStringLiteral("TagName")});
    EXPECT_EQ(value(QStringLiteral("TagItem"), QStringLiteral("TagName"), item).toString(), QStringLiteral("ItemTagData%1").arg(item));
    // A source ID with no row copies nothing and returns 0.
    EXPECT_EQ(clone::copyRow(db, clone::RowKind::Item, 999, 2), 0);

    // "Clone this label" copies the shown label and puts the copy on the dashboard.
    LabelPage labels(context, window.get());
    labels.loadPage();
    labels.Clonethislabel1Click();
    const int label = labels.currentId();
    ASSERT_NE(label, 30);
    expectCopied(QStringLiteral("TagLabel"), QStringLiteral("ID"), 30, label, {QStringLiteral("ID"), QStringLiteral("TagName")});
    // The copy is on the dashboard under the name built from its new ID, and it shows the source's
    // caption.
    QLabel* widget = components.findAs<QLabel>(QStringLiteral("ItemTagLabel%1").arg(label));
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->text(), QStringLiteral("Source label"));

    ImagePage images(context, window.get());
    images.loadPage();
    images.Clonethisimage1Click();
    const int image = images.currentId();
    ASSERT_NE(image, 40);
    expectCopied(QStringLiteral("TagImages"), QStringLiteral("ID"), 40, image,
                 {QStringLiteral("ID"), QStringLiteral("TagName"), QStringLiteral("Height"), QStringLiteral("Width")});
    EXPECT_EQ(value(QStringLiteral("TagImages"), QStringLiteral("TagName"), image).toString(), QStringLiteral("Image%1").arg(image));
}

// Panel 3 is current and has no labels or images, so both clone buttons have no row to copy.
TEST_F(CloneTest, CloningFromAnEmptyListDoesNothing)
{
    LabelPage labels(context, window.get());
    labels.loadPage();
    labels.Clonethislabel1Click();
    ImagePage images(context, window.get());
    images.loadPage();
    images.Clonethisimage1Click();
    EXPECT_TRUE(clone::panelIsEmpty(db, 3));
    // Nothing is copied and no message box is shown.
    EXPECT_TRUE(dialogs.shown.empty());
}
