// The item page's value widgets: new items from the variable picker, the
// value box and radio item applied live, the data-type rules, the row
// loader and delete. After each step the rows and the widgets agree.
#include "ItemEditorFixture.h"
#include "common/AppException.h"
#include "dashboard/WidgetLook.h"
#include "editor/dialogs/RelayoutDialog.h"
#include "widgets/ColorField.h"
#include "widgets/ProgressBar.h"
#include "widgets/StripChart.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>

namespace qr::test {
namespace {

using ItemPageTest = ItemEditorFixture;

TEST_F(ItemPageTest, NewItemIsPostedUnderItsWidgetNameAndWaitsInThePreview)
{
    // Variable 1 is picked; the row gets the widget's name and panel 1, the variable's fields, and
    // the format, chart and indicator defaults.
    const int id = create(1);
    ASSERT_GT(id, 0);
    const QSqlRecord r = row(id);
    EXPECT_EQ(r.value("TagName").toString(), QStringLiteral("ItemTagData%1").arg(id));
    EXPECT_EQ(r.value("PanelID").toInt(), 1);
    // copied from the variable, with an empty default shown as 0
    EXPECT_EQ(r.value("Notes").toString(), "Level");
    EXPECT_EQ(r.value("ItemName").toString(), "Tank level");
    EXPECT_EQ(r.value("TopicName").toString(), "plant/level");
    EXPECT_EQ(r.value("DataDisplay").toString(), "Float");
    EXPECT_EQ(r.value("DefaultData").toString(), "0");
    EXPECT_EQ(r.value("TagDataFormat").toString(), "0.00");
    EXPECT_EQ(r.value("DataType").toString(), "Modbus");
    EXPECT_EQ(r.value("TopicID").toInt(), 3);
    EXPECT_EQ(r.value("FunctionCode").toInt(), 4);
    EXPECT_EQ(r.value("AddressRegister").toInt(), 100);
    // defaults of the first item, the strip chart and the indicator
    EXPECT_EQ(r.value("TagFontName").toString(), "Bahnschrift SemiBold");
    EXPECT_EQ(r.value("TagFontSize").toInt(), 12);
    EXPECT_EQ(r.value("TagBackgroundColor").toInt(), 0xFFFFFF);
    EXPECT_EQ(r.value("TagAlign").toString(), "Right Justify");
    EXPECT_EQ(r.value("TagBevel").toInt(), 1);
    EXPECT_EQ(r.value("TagHeight").toInt(), 21);
    EXPECT_EQ(r.value("TagWidth").toInt(), 121);
    EXPECT_EQ(r.value("MaxValue").toInt(), 100);
    EXPECT_EQ(r.value("ChartInterval").toInt(), 1000);
    EXPECT_EQ(r.value("LineColor").toInt(), 0x00FFFF);
    EXPECT_EQ(r.value("Height").toInt(), 137);
    EXPECT_EQ(r.value("GaugeX").toInt(), 22);
    EXPECT_EQ(r.value("GaugeY").toInt(), 385);
    EXPECT_EQ(r.value("GaugeColor").toInt(), 13421772); // the panel's colour
    EXPECT_EQ(r.value("GaugeFontColor").toInt(), 0xFFFF00);
    EXPECT_EQ(r.value("GaugeType").toString(), QString()); // until the indicator page is applied

    // The value box sits in the preview at 8, 8, sized from TagWidth 121 and TagHeight 21, with
    // Notes as its text and white from TagBackgroundColor.
    auto* box = widget<QLineEdit>(QStringLiteral("ItemTagData%1").arg(id));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->parentWidget(), page->PanelTag);
    EXPECT_EQ(box->pos(), QPoint(8, 8));
    EXPECT_EQ(box->size(), QSize(121, 21));
    EXPECT_EQ(box->text(), "Level");
    EXPECT_EQ(colorOf(box), 0xFFFFFF);
    // Tag 1 marks an item the user may write; a read-only variable gives 0, as the counter test
    // below shows.
    EXPECT_EQ(ComponentList::tagOf(box), 1);
    EXPECT_TRUE(page->Button7->isEnabled());
    EXPECT_FALSE(state.LoadingEditor);
    EXPECT_FALSE(state.SuppressEditorScroll);
    // The item list holds the one row, with the topic in its second column.
    EXPECT_EQ(page->ItemGrid->rowCount(), 1);
    EXPECT_EQ(page->ItemGrid->item(0, 1)->text(), "plant/level");
}

TEST_F(ItemPageTest, PickerCancelCreateAndDuplicates)
{
    // cancelled, and "Select" without a variable: nothing is created
    picks = {{2, 0}};
    // The pair {2, 0} is the cancelled pick and {1, 0} the Select without a variable; neither
    // leaves a row or the loading flag behind.
    page->Button6Click();
    picks = {{1, 0}};
    page->Button6Click();
    EXPECT_EQ(rowCount(), 0);
    EXPECT_FALSE(state.LoadingEditor);

    // "Create New iOVariable" opens the variable list in create mode, then
    // the picker again
    picks = {{6, 0}, {1, 4}};
    // The first pick, 6, asks to create a variable: the variable list opens once in create mode,
    // and the second pick then selects variable 4.
    page->Button6Click();
    // edits records each opening of the variable list as a variable and a create-mode flag.
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_TRUE(edits[0].second);
    EXPECT_EQ(shownVariables.size(), 4u);
    EXPECT_EQ(rowCount(), 1);

    // the same variable again: told, and created all the same
    const int second = create(4);
    // A second item on variable 4 gets the message and still its own row, with Notes copied from
    // the variable.
    EXPECT_TRUE(dialogs->showed(QStringLiteral("Item Tag Your Choice Is Avaible On The Dasboard")));
    EXPECT_EQ(rowCount(), 2);
    EXPECT_EQ(text(second, "Notes"), "Flow");
    EXPECT_FALSE(state.LoadingEditor);

    // "Open iOVariable Database" shows the item's variable, not in create mode
    page->bsSkinButton7Click();
    ASSERT_EQ(edits.size(), 2u);
    // Opened for the item's variable 4 with create mode off.
    EXPECT_EQ(edits[1], std::make_pair(4, false));
}

TEST_F(ItemPageTest, NewItemWhoseSecondPostFailsLeavesNoRow)
{
    // The trigger refuses every change of TagName, so the second post that gives the new row its
    // widget name fails.
    sql(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF TagName ON TagItem "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    picks.push_back({1, 1});
    // The failure comes out as AppException; the row posted first is removed, both flags are
    // cleared and no item is current.
    EXPECT_THROW(page->Button6Click(), AppException);
    EXPECT_EQ(rowCount(), 0); // no row left under its temporary name
    EXPECT_FALSE(state.LoadingEditor);
    EXPECT_FALSE(state.SuppressEditorScroll);
    EXPECT_EQ(page->currentItemId(), 0);
}

TEST_F(ItemPageTest, ThirdItemTakesOverTheLookOfTheItemShownLast)
{
    // The second item is shown last and restyled live to size 20 and background 0x112233; a third
    // item copies that look, while the first keeps its 12.
    const int first = create(1);
    const int second = create(4);
    front(page->PageFormat);
    page->eModFontSize->setValue(20);          // applies live
    page->eModFontBackground->setValue(0x112233);
    EXPECT_EQ(col(second, "TagFontSize"), 20);
    const int third = create(1);
    EXPECT_EQ(col(first, "TagFontSize"), 12);
    EXPECT_EQ(col(third, "TagFontSize"), 20);
    EXPECT_EQ(col(third, "TagBackgroundColor"), 0x112233);
    EXPECT_EQ(colorOf(widget<QWidget>(QStringLiteral("ItemTagData%1").arg(third))), 0x112233);
}

TEST_F(ItemPageTest, LiveApplyOnlyWithFormatDisplayInFrontNoDragAndNotLoading)
{
    const int id = create(1);
    auto* box = widget<QLineEdit>(QStringLiteral("ItemTagData%1").arg(id));
    struct Case {
        const char* what;
        std::function<void()> setup;
        bool applies;
    };
    // Each case sets one condition and changes the width; only with the format page in front, no
    // drag and no load does the change reach both the row and the value box.
    const Case cases[] = {
        {"Data Sources in front", [&] { front(page->PageDataSources); }, false},
        {"drag in progress", [&] { front(page->PageFormat); dragging = true; }, false},
        {"loading", [&] { front(page->PageFormat); state.LoadingEditor = true; }, false},
        {"all clear", [&] { front(page->PageFormat); }, true},
    };
    // The width rises by one per case, 122 to 125, so a value written in an earlier case cannot
    // pass for a later one.
    int width = 121;
    for (const Case& c : cases) {
        // Both conditions are reset before each setup so only that case's condition holds.
        dragging = false;
        state.LoadingEditor = false;
        c.setup();
        page->eWidth->setValue(++width);
        // The loading flag is cleared again after the change so the checks read the row and the
        // box without it.
        state.LoadingEditor = false;
        EXPECT_EQ(col(id, "TagWidth") == width, c.applies) << c.what;
        EXPECT_EQ(box->width() == width, c.applies) << c.what;
    }
}

TEST_F(ItemPageTest, ValueBoxMovesFromThePositionFieldsOnlyOnceOnTheSurface)
{
    const int id = create(1);
    auto* box = widget<QLineEdit>(QStringLiteral("ItemTagData%1").arg(id));
    front(page->PageFormat);
    page->edPosX->setValue(300); // still in the preview: stays at its place there
    EXPECT_EQ(box->parentWidget(), page->PanelTag);
    EXPECT_EQ(box->pos(), QPoint(8, 8));
    EXPECT_EQ(col(id, "PosX"), 300);

    // The row already holds X 300 from above; on the surface the box stands at the row position
    // less the scroll, (300 - 100, 230 - 30) = (200, 200).
    dropOnSurface(box, 40, 50);
    panel->horizontalScrollBar()->setValue(100);
    panel->verticalScrollBar()->setValue(30);
    page->edPosY->setValue(230);
    EXPECT_EQ(box->parentWidget(), surface);
    EXPECT_EQ(box->pos(), QPoint(300 - 100, 230 - 30));
    EXPECT_EQ(col(id, "PosY"), 230);
}

// "Relayout Panel" starts the dialog at the current item's place; after it
// the ticked item's value box stands at its new place and the page shows it.
TEST_F(ItemPageTest, RelayoutPanelMovesTheTickedItemAndThePageFollows)
{
    const int id = create(1);
    auto* box = widget<QLineEdit>(QStringLiteral("ItemTagData%1").arg(id));
    dropOnSurface(box, 40, 50);
    // RePos 1 ticks the item for the relayout, and its row position matches the place it was
    // dropped.
    sql(QStringLiteral("UPDATE TagItem SET PosX = 40, PosY = 50, RePos = 1 WHERE ID = %1;").arg(id));
    page->selectItem(id);
    int startX = -1;
    // Clicking the label opens the dialog modally and returns only once it closes, so a zero-time
    // timer drives it from inside its event loop: it reads the start X, sets a start of 200, 120
    // and presses Button1.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<RelayoutDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        startX = d->StartPosX->value();
        d->StartPosX->setValue(200);
        d->StartPosY->setValue(120);
        d->Button1Click();
    });
    page->Label23->click();
    // The dialog started at the item's X of 40; afterwards the box stands at the new start, RePos
    // is cleared and the position fields show 200, 120.
    EXPECT_EQ(startX, 40);
    EXPECT_EQ(box->pos(), QPoint(200, 120));
    EXPECT_EQ(col(id, "RePos"), 0);
    EXPECT_EQ(page->edPosX->value(), 200);
    EXPECT_EQ(page->edPosY->value(), 120);
    EXPECT_FALSE(state.SuppressEditorScroll);
}

TEST_F(ItemPageTest, BooleanItemsGetARadioItemUnlessTheirIndicatorShowsThem)
{
    // Variable 2 gives the item a 15 by 16 radio item titled "Pump running", and the colour label
    // reads "Color When True :".
    const int id = create(2);
    const QString name = QStringLiteral("ItemTagData%1").arg(id);
    auto* radio = widget<QRadioButton>(name);
    ASSERT_NE(radio, nullptr);
    EXPECT_EQ(radio->size(), QSize(15, 16));
    EXPECT_EQ(radio->text(), "Pump running");
    EXPECT_EQ(page->Label9->text(), "Color When True :");
    EXPECT_EQ(col(id, "TagHeight"), 16);

    // with its indicator on, a value apply neither changes nor makes one
    page->eGaugeEnable->setChecked(true);
    front(page->PageFormat);
    // With the indicator on, the width change reaches the row as 40 but the radio item keeps its
    // 15 width and stays the same widget.
    page->eWidth->setValue(40);
    EXPECT_EQ(widget<QRadioButton>(name), radio);
    EXPECT_EQ(radio->width(), 15);
    EXPECT_EQ(col(id, "TagWidth"), 40);

    // another variable for the item: the radio item becomes a value box of
    // the same name, and the item follows the new variable's device path
    page->eGaugeEnable->setChecked(false);
    // Picking variable 1 through the remarks button swaps the radio item for a value box of the
    // same name and copies variable 1's display, register and function code into the row.
    picks.push_back({1, 1});
    page->eRemarksButtonClick();
    EXPECT_EQ(widget<QRadioButton>(name), nullptr);
    ASSERT_NE(widget<QLineEdit>(name), nullptr);
    EXPECT_EQ(text(id, "Notes"), "Level");
    EXPECT_EQ(text(id, "DataDisplay"), "Float");
    EXPECT_EQ(col(id, "AddressRegister"), 100);
    EXPECT_EQ(col(id, "FunctionCode"), 4);
    EXPECT_EQ(page->Label9->text(), "Background Color :");
}

TEST_F(ItemPageTest, DisplayToDashboardOffFreesTheWidgetAndKeepsTheRow)
{
    const int id = create(1);
    // Clearing the box writes nothing until the update button; then the value box is freed while
    // the row stays with EnableOutput 0.
    page->EnableOutput->setChecked(false);
    EXPECT_EQ(col(id, "EnableOutput"), 1); // "Data Sources" has no live apply
    page->Button7Click();
    EXPECT_EQ(component(QStringLiteral("ItemTagData%1").arg(id)), nullptr);
    EXPECT_EQ(rowCount(), 1);
    EXPECT_EQ(col(id, "EnableOutput"), 0);
}

TEST_F(ItemPageTest, CounterIsAlwaysShownAndReadOnlyItemsAndEditModbusGiveTagZero)
{
    // Variable 3 forces the output box on and greys it, and its value box carries tag 0 with an
    // arrow cursor.
    const int counter = create(3);
    EXPECT_TRUE(page->EnableOutput->isChecked());
    EXPECT_FALSE(page->EnableOutput->isEnabled());
    EXPECT_EQ(col(counter, "EnableOutput"), 1);
    EXPECT_EQ(text(counter, "DefaultData"), "0"); // its default names the variable itself
    auto* counterBox = widget<QLineEdit>(QStringLiteral("ItemTagData%1").arg(counter));
    EXPECT_EQ(ComponentList::tagOf(counterBox), 0); // read-only variable
    EXPECT_EQ(counterBox->cursor().shape(), Qt::ArrowCursor);

    const int level = create(1);
    EXPECT_TRUE(page->EnableOutput->isEnabled());
    auto* box = widget<QLineEdit>(QStringLiteral("ItemTagData%1").arg(level));
    EXPECT_EQ(ComponentList::tagOf(box), 1);
    EXPECT_EQ(box->cursor().shape(), Qt::PointingHandCursor);
    // Variable 1 gives tag 1 and a pointing hand, until an update with editModbus set turns its
    // tag to 0.
    editModbus = true;
    page->Button7Click();
    EXPECT_EQ(ComponentList::tagOf(box), 0);
}

TEST_F(ItemPageTest, RowLoaderFillsThePageWithoutApplying)
{
    // Rows 5 and 6 hold values the loader must show, including the kind 'Dial' and orientation
    // 'Sideways' that no list holds.
    sql(QStringLiteral(R"(
INSERT INTO TagItem (PanelID, ID, TagName, Notes, DataDisplay, TagFontSize, TagWidth, TagHeight, PosX, PosY,
                     GaugeType, GaugeOrientation, EnableGauge, GaugeHeight, ChartName, ChartNumber, EnableCharting)
  VALUES (1, 5, 'ItemTagData5', 'Flow', 'Float', 9, 77, 33, 12, 34, 'Dial', 'Sideways', 1, 55, 'T', 2, 1),
         (1, 6, 'ItemTagData6', 'Pump', 'Boolean', 10, 15, 16, 0, 0, 'Compass', 'Vertical', 0, 180, '', 0, 0);
)"));
    // Loading makes the first row current but leaves the editor on its first tab; selecting an
    // item then brings the page to the front and fills every field.
    page->loadPage();
    EXPECT_EQ(page->currentItemId(), 5);
    EXPECT_EQ(editor->currentWidget(), editor->widget(0)); // entering the editor leaves the tabs alone
    front(page->PageIndicator);
    page->selectItem(5);
    EXPECT_EQ(editor->currentWidget(), page);
    EXPECT_EQ(page->eRemarks->text(), "Flow");
    EXPECT_EQ(page->eModFontSize->value(), 9);
    EXPECT_EQ(page->eWidth->value(), 77);
    EXPECT_EQ(page->eHeight->value(), 33);
    EXPECT_EQ(page->edPosY->value(), 34);
    EXPECT_EQ(page->eGaugeType->currentText(), "Progress Bar"); // unknown kind: the first entry
    // The unknown orientation shows Horizontal.
    EXPECT_EQ(page->eGaugeOrientation->currentText(), "Horizontal");
    EXPECT_EQ(page->eGaugeHeight->value(), 55); // the row wins over the kind's defaults
    EXPECT_EQ(page->eChartName->text(), "T");
    EXPECT_EQ(page->eChartIndex->value(), 2);
    EXPECT_FALSE(state.LoadingEditor);

    // Row 6 shows Boolean, Compass and a height of 16.
    page->selectItem(6);
    EXPECT_EQ(page->ComboBox2->currentText(), "Boolean");
    EXPECT_EQ(page->eGaugeType->currentText(), "Compass");
    EXPECT_EQ(page->eHeight->value(), 16);
    // nothing was applied by the loads
    EXPECT_EQ(components.count(), 2);
    // The rows keep 'Dial' and 55, so the loads wrote nothing back.
    EXPECT_EQ(text(5, "GaugeType"), "Dial");
    EXPECT_EQ(col(5, "GaugeHeight"), 55);
}

TEST_F(ItemPageTest, DeleteAsksThenRemovesTheRowAndItsWidgets)
{
    const int first = create(1);
    const int id = create(4);
    front(page->PageIndicator);
    page->eGaugeEnable->setChecked(true);
    front(page->PageTrend);
    page->CheckBox1->setChecked(true);
    // One update gives the second item an indicator and a chart, so three widgets carry its ID
    // before the delete.
    page->Button7Click();
    for (const QString& n : {QStringLiteral("ItemTagData%1"), QStringLiteral("Gauge%1"), QStringLiteral("ChartData%1")})
        ASSERT_NE(component(n.arg(id)), nullptr) << n.toStdString();

    // A Cancel answer keeps both rows, though the question is still asked.
    dialogs->answers = {Answer::Cancel};
    page->Label24Click();
    EXPECT_EQ(rowCount(), 2);
    EXPECT_TRUE(dialogs->showed(QStringLiteral("Are You Sure To Delete This Item Tag Data ?")));

    int listChanges = 0;
    QObject::connect(page, &ItemPage::itemsChanged, [&] { ++listChanges; });
    // This delete goes through: itemsChanged fires once, the row and all three widgets go, and the
    // first item becomes current.
    page->Label24Click();
    EXPECT_EQ(listChanges, 1);
    EXPECT_EQ(rowCount(), 1);
    EXPECT_TRUE(row(id).isEmpty());
    for (const QString& n : {QStringLiteral("ItemTagData%1"), QStringLiteral("Gauge%1"), QStringLiteral("ChartData%1")})
        EXPECT_EQ(component(n.arg(id)), nullptr) << n.toStdString();
    EXPECT_NE(component(QStringLiteral("ItemTagData%1").arg(first)), nullptr);
    EXPECT_EQ(page->currentItemId(), first); // the cursor moved to the row before
    EXPECT_EQ(page->ItemGrid->rowCount(), 1);

    // Deletes the first item too; with no row left the delete asks nothing.
    page->Label24Click();
    dialogs->shown.clear();
    page->Label24Click(); // no row: no question
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_EQ(rowCount(), 0);
}

TEST_F(ItemPageTest, RunQuantroveBuildsWhatTheEditorShowed)
{
    const int level = create(1);
    const int pump = create(2);
    // The level item is moved to X 140 and made 30 high; the pump item gets a progress bar at X
    // 500.
    front(page->PageFormat);
    page->selectItem(level);
    front(page->PageFormat);
    page->edPosX->setValue(140);
    page->eHeight->setValue(30);
    page->selectItem(pump);
    front(page->PageIndicator);
    page->eGaugeEnable->setChecked(true);
    page->eGaugeType->setCurrentText(QStringLiteral("Progress Bar"));
    page->eGaugeX->setValue(500);

    // "Run Quantrove": the editor's widgets go, the dashboard is built from the rows
    for (const int id : {level, pump})
        for (const QString& n : {QStringLiteral("ItemTagData%1"), QStringLiteral("Gauge%1")})
            while (components.freeByName(n.arg(id))) {
            }
    // Each name was freed until freeByName returned false, so build() makes the dashboard from the
    // rows alone.
    build();
    auto* box = widget<QLineEdit>(QStringLiteral("ItemTagData%1").arg(level));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->parentWidget(), surface);
    // X 140 and height 30 come from the edits and width 121 from the default; the bar stands at
    // GaugeX 500 and the default GaugeY 385, with the horizontal bar's 210 by 25.
    EXPECT_EQ(box->geometry(), QRect(140, 0, 121, 30));
    auto* bar = widget<ProgressBar>(QStringLiteral("Gauge%1").arg(pump));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->geometry(), QRect(500, 385, 210, 25));
    // The pump's value box is still a 15 by 16 radio item on the built dashboard.
    EXPECT_EQ(widget<QRadioButton>(QStringLiteral("ItemTagData%1").arg(pump))->size(), QSize(15, 16));
}


// A title click sorts by the field of the current cell's column, not the clicked one: with the
// calculated column current nothing moves, with the name column current the list reads Alpha, Mid,
// Zeta.
TEST_F(ItemPageTest, ATitleClickOrdersTheItemListByTheFieldOfItsCurrentColumn)
{
    sql(QStringLiteral("INSERT INTO TagItem (PanelID, ID, Notes, TopicName, Scaling) VALUES "
                       "(1, 11, 'Zeta', '', 'b'), (1, 12, 'Alpha', 'z/topic', ''), (1, 13, 'Mid', '', 'a');"));
    page->loadPage();
    // Lists the first column's text from top to bottom.
    auto listed = [this] {
        QStringList names;
        for (int r = 0; r < page->ItemGrid->rowCount(); ++r) names << page->ItemGrid->item(r, 0)->text();
        return names;
    };
    EXPECT_EQ(listed(), (QStringList{"Zeta", "Alpha", "Mid"})) << "in ID order until a title is clicked";
    // the calculated column ("MQTT Topic Name / Formula") leaves the order as it is
    page->ItemGrid->setCurrentCell(0, 1);
    emit page->ItemGrid->horizontalHeader()->sectionClicked(1);
    EXPECT_EQ(listed(), (QStringList{"Zeta", "Alpha", "Mid"}));
    // the variable name orders it, whichever title is clicked
    page->ItemGrid->setCurrentCell(0, 0);
    emit page->ItemGrid->horizontalHeader()->sectionClicked(1);
    EXPECT_EQ(listed(), (QStringList{"Alpha", "Mid", "Zeta"}));
    // Zeta stays the current row though it moved from the top to the bottom.
    EXPECT_EQ(page->ItemGrid->item(page->ItemGrid->currentRow(), 0)->text(), QStringLiteral("Zeta")) << "the current row stays current";
}

} // namespace
} // namespace qr::test
