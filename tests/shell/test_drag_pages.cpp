// Layout drags on the dashboard of a whole shell in design mode: the editor
// brings the page of the dragged widget's kind to the front and shows the
// moved widget's row with its new place.
#include "shell/ShellFixture.h"

#include "dashboard/PanelHost.h"
#include "editor/EditorSidePanel.h"
#include "editor/layout/LayoutDrag.h"
#include "editor/pages/ImagePage.h"
#include "editor/pages/ItemPage.h"
#include "editor/pages/LabelPage.h"
#include "shell/EditPanel.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

namespace qr::test {
namespace {

// Fixture for a panel with two labels, two items (one showing an output box, the other a
// progress-bar gauge) and two images. SetUp starts the shell, opens the editor and shows the main
// window. The second row of each kind lets the pages show another row before a drag.
class DragPagesTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        // The image rows name p.png, so a small blue picture of that name is written into the
        // fixture's folder first.
        QImage picture(30, 20, QImage::Format_RGB888);
        picture.fill(Qt::blue);
        ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("p.png"))));
        sql(QStringLiteral(R"(
INSERT INTO TagPanel (PanelID, PanelName, MenuLine1, LandingPanel) VALUES (1, 'Main', 'Home', 1);
INSERT INTO TagVariable (ID, Notes, DataType, DataDisplay, DefaultData, Scaling, RefreshInterval) VALUES
  (1, 'Flow', 'Program Variables', 'Float', '0', '', '1000'), (2, 'Level', 'Program Variables', 'Float', '0', '', '1000');
INSERT INTO TagLabel (PanelID, ID, TagName, TagCaption, PosX, PosY) VALUES (1, 1, 'ItemTagLabel1', 'Tank level', 20, 20),
  (1, 2, 'ItemTagLabel2', 'Other', 20, 300);
INSERT INTO TagItem (PanelID, ID, TagName, Notes, DataDisplay, EnableOutput, PosX, PosY, TagWidth, TagHeight)
  VALUES (1, 1, 'ItemTagData1', 'Flow', 'Float', 1, 160, 20, 100, 21);
INSERT INTO TagItem (PanelID, ID, TagName, Notes, DataDisplay, EnableOutput, EnableGauge, GaugeType, GaugeX, GaugeY,
                     GaugeWidth, GaugeHeight) VALUES (1, 2, 'ItemTagData2', 'Level', 'Float', 0, 1, 'Progress Bar', 20, 80, 100, 20);
INSERT INTO TagImages (PanelID, ID, TagName, ImageNotes, ImageLocation, PosX, PosY, LockImages) VALUES
  (1, 1, 'Image1', 'free', 'p.png', 420, 20, 0), (1, 2, 'Image2', 'other', 'p.png', 420, 300, 0);
)"));
        start();
        // endedWith stays -1 while the shell has not ended; otherwise the assertion prints the
        // shell's last error text.
        ASSERT_EQ(endedWith, -1) << shell->lastErrorText.toStdString();
        // The drags below need the editor's side panel, so the editor is opened before the window
        // is shown.
        shell->services.EditPanel();
        ASSERT_TRUE(shell->editor && shell->editor->Panel1);
        shell->main->show();
        // The drags send mouse events to widgets on screen, so the test waits until the main
        // window is exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(shell->main.get()));
    }

    EditorSidePanel& panel() { return *shell->editor->Panel1; }
    QWidget* component(const QString& name) { return qobject_cast<QWidget*>(shell->main->components.find(name)); }
    // The dashboard's panel is a scroll area, and drops go to its viewport, so drop points are in
    // viewport coordinates.
    QWidget* viewport() { return qobject_cast<QAbstractScrollArea*>(shell->main->findChild<PanelHost*>()->panel)->viewport(); }

    // The press lands 3 px inside the widget; the moves and the release go to the viewport. A drop
    // at (250, 200) moves through (240, 190), then (250, 200), and releases there.
    void drag(QWidget* w, QPoint drop)
    {
        QTest::mousePress(w, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::mouseMove(viewport(), drop - QPoint(10, 10));
        QTest::mouseMove(viewport(), drop);
        QTest::mouseRelease(viewport(), Qt::LeftButton, {}, drop);
    }
};

// Reads the place a page shows from two spin boxes found by object name. If either is missing it
// returns (-1, -1), which fails the comparison instead of dereferencing null.
QPoint spinPair(QWidget& page, const char* x, const char* y)
{
    auto* sx = page.findChild<QSpinBox*>(QLatin1String(x));
    auto* sy = page.findChild<QSpinBox*>(QLatin1String(y));
    return sx && sy ? QPoint(sx->value(), sy->value()) : QPoint(-1, -1);
}

// A drop shows the dragged widget's row, not the one the page showed before,
// with the place just stored.
TEST_F(DragPagesTest, DropShowsTheNewPlaceOnTheWidgetsPage)
{
    // One drag per widget kind: the component dragged, the page and item sub-tab expected in
    // front, the row that stores the place, its x and y columns, and a reader of the fields the
    // page shows.
    struct Case {
        const char* widget;
        const char* page;
        const char* subPage; // of the item page; none for the others
        const char* table;
        int id;
        const char* x;
        const char* y;
        std::function<QPoint()> fields;
    };
    ItemPage& items = *static_cast<ItemPage*>(panel().editorPage(QStringLiteral("PageTag")));
    auto& labels = *static_cast<LabelPage*>(panel().editorPage(QStringLiteral("PageLabel")));
    auto& images = *static_cast<ImagePage*>(panel().editorPage(QStringLiteral("PageImage")));
    // Gauge2 is item 2's gauge, so its place is stored in GaugeX/GaugeY and shown on the item
    // page's "Widget Indicator" tab.
    const Case cases[] = {
        {"ItemTagLabel1", "PageLabel", nullptr, "TagLabel", 1, "PosX", "PosY",
         [&] { return spinPair(labels, "ePosX", "ePosY"); }},
        {"ItemTagData1", "PageTag", "Format Display", "TagItem", 1, "PosX", "PosY",
         [&] { return QPoint(items.edPosX->value(), items.edPosY->value()); }},
        {"Gauge2", "PageTag", "Widget Indicator", "TagItem", 2, "GaugeX", "GaugeY",
         [&] { return QPoint(items.eGaugeX->value(), items.eGaugeY->value()); }},
        {"Image1", "PageImage", nullptr, "TagImages", 1, "PosX", "PosY",
         [&] { return spinPair(images, "eImgX", "eImgY"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.widget);
        // the pages show other rows first
        labels.selectRow(2);
        images.selectRow(2);
        items.selectItem(c.id == 1 ? 2 : 1);
        panel().showFirstPage();

        QWidget* w = component(QLatin1String(c.widget));
        ASSERT_TRUE(w);
        // Joins x and y with a comma, so one text value compares before and after; for the first
        // label this gives "20,20" before the drag.
        const QString query = QStringLiteral("SELECT %1 || ',' || %2 FROM %3 WHERE ID = %4").arg(c.x, c.y, c.table).arg(c.id);
        const QString before = value(query).toString();
        drag(w, QPoint(250, 200));
        const QStringList stored = value(query).toString().split(QLatin1Char(','));
        ASSERT_EQ(stored.size(), 2);
        // An unchanged place would let the field check pass on the old values, so the drop must
        // store a new one.
        ASSERT_NE(stored.join(QLatin1Char(',')), before) << "the drag stored no new place";

        EXPECT_EQ(panel().PageControl1->currentWidget(), panel().page(QLatin1String(c.page)));
        if (c.subPage) EXPECT_EQ(items.SubPages->tabText(items.SubPages->currentIndex()), c.subPage);
        EXPECT_EQ(c.fields(), QPoint(stored[0].toInt(), stored[1].toInt()));
        // After the release no drag may remain current on the panel host.
        EXPECT_FALSE(LayoutDrag::of(*shell->main->findChild<PanelHost*>()).CurrentDrag);
    }
}

// The page already shows the dragged item: the drop puts the new place into
// its fields, so a later live apply of the page keeps the widget there.
TEST_F(DragPagesTest, ALaterApplyKeepsTheDroppedPlace)
{
    ItemPage& items = *static_cast<ItemPage*>(panel().editorPage(QStringLiteral("PageTag")));
    // Item 1 is selected before the drag, so the page already shows the dragged row.
    items.selectItem(1);
    drag(component(QStringLiteral("ItemTagData1")), QPoint(250, 200));
    const QStringList stored = value(QStringLiteral("SELECT PosX || ',' || PosY FROM TagItem WHERE ID = 1")).toString().split(u',');
    ASSERT_EQ(stored.size(), 2);
    const QPoint place(stored[0].toInt(), stored[1].toInt());
    // (160, 20) is the place the row was inserted with.
    ASSERT_NE(place, QPoint(160, 20)) << "the drag stored no new place";
    EXPECT_EQ(items.currentItemId(), 1);
    EXPECT_EQ(QPoint(items.edPosX->value(), items.edPosY->value()), place);

    // Raising the font size by 2 makes the page apply live. The box and the row keep the dropped
    // place only because the drop also wrote it into the page's fields.
    items.eModFontSize->setValue(items.eModFontSize->value() + 2);
    QWidget* box = component(QStringLiteral("ItemTagData1"));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->pos(), place);
    EXPECT_EQ(value(QStringLiteral("SELECT PosX || ',' || PosY FROM TagItem WHERE ID = 1")).toString(),
              stored.join(u','));
}

} // namespace
} // namespace qr::test
