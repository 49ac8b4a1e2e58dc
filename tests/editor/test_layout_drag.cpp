// Widgets moved with the mouse in the editor: each kind lands with its grab
// point under the cursor and its place goes to its own row and columns in
// content coordinates, scrolled or not.
#include "LayoutFixture.h"

#include <QImage>
#include <QSignalSpy>

namespace qr::test {
namespace {

class LayoutMouseTest : public LayoutFixture {
protected:
    void SetUp() override
    {
        LayoutFixture::SetUp();
        QImage picture(30, 20, QImage::Format_RGB888);
        picture.fill(Qt::blue);
        picture.save(dir.filePath(QStringLiteral("p.png")));
        state.ProgramFolder = dir.path() + QLatin1Char('/');
        sql(QStringLiteral(R"(
INSERT INTO TagPanel (PanelID, PanelName) VALUES (1, 'One');
INSERT INTO TagLabel (PanelID, ID, TagName, TagCaption, PosX, PosY) VALUES (1, 1, 'ItemTagLabel1', 'Tank level', 20, 20);
INSERT INTO TagItem (PanelID, ID, TagName, Notes, DataDisplay, EnableOutput, PosX, PosY, TagWidth, TagHeight)
  VALUES (1, 2, 'ItemTagData2', 'Flow', 'Float', 1, 160, 20, 100, 21);
INSERT INTO TagItem (PanelID, ID, TagName, Notes, DataDisplay, ReadOnly, EnableOutput, ItemName, PosX, PosY, TagWidth, TagHeight)
  VALUES (1, 3, 'ItemTagData3', 'Pump', 'Boolean', 0, 1, 'Pump on', 300, 20, 80, 16);
INSERT INTO TagItem (PanelID, ID, TagName, Notes, DataDisplay, EnableOutput, EnableGauge, GaugeType,
                     GaugeX, GaugeY, GaugeWidth, GaugeHeight, GaugeFontSize, GaugeFontStrikeOut, GaugeFontBold) VALUES
  (1, 4, 'ItemTagData4', 'Level', 'Float', 0, 1, 'Progress Bar', 20, 80, 100, 20, 0, 0, 0),
  (1, 5, 'ItemTagData5', 'Level', 'Float', 0, 1, 'Track Bar', 160, 80, 100, 30, 8, 0, 0),
  (1, 6, 'ItemTagData6', 'Level', 'Float', 0, 1, 'Gauge Bar', 300, 80, 80, 80, 8, 1, 1),
  (1, 7, 'ItemTagData7', 'Level', 'Float', 0, 1, 'Circle Bar', 420, 80, 60, 60, 8, 0, 0),
  (1, 8, 'ItemTagData8', 'Level', 'Float', 0, 1, 'Analog Bar', 20, 200, 80, 80, 8, 0, 0),
  (1, 9, 'ItemTagData9', 'Level', 'Float', 0, 1, 'Compass', 160, 200, 80, 80, 8, 0, 0),
  (1, 10, 'ItemTagData10', 'Pump', 'Boolean', 0, 1, 'Toggle Switch', 300, 200, 26, 26, 8, 0, 0),
  (1, 12, 'ItemTagData12', 'Level', 'Float', 0, 1, 'Gauge Bar', 420, 300, 60, 60, 8, 1, 0);
INSERT INTO TagItem (PanelID, ID, TagName, Notes, DataDisplay, EnableOutput, EnableCharting, ChartName, ChartX, ChartY, Width, Height)
  VALUES (1, 11, 'ItemTagData11', 'Level', 'Float', 0, 1, '', 20, 300, 120, 60);
INSERT INTO TagImages (PanelID, ID, TagName, ImageNotes, ImageLocation, PosX, PosY, LockImages) VALUES
  (1, 1, 'Image1', 'free', 'p.png', 420, 20, 0), (1, 2, 'Image2', 'locked', 'p.png', 480, 20, 1);
)"));
        for (const char* n : {"Flow", "Pump", "Level"}) variable(n, "0");
        build();
        show();
    }
};

struct Kind {
    const char* widget;
    const char* table;
    int id;
    const char* x;
    const char* y;
    QPoint grabCorrection; // what a drop adds to the grab point
};

const Kind kinds[] = {
    {"ItemTagLabel1", "TagLabel", 1, "PosX", "PosY", {}},
    {"ItemTagData2", "TagItem", 2, "PosX", "PosY", {2, 2}}, // value box
    {"ItemTagData3", "TagItem", 3, "PosX", "PosY", {}},     // radio item
    {"Gauge4", "TagItem", 4, "GaugeX", "GaugeY", {}},       // progress bar
    {"Gauge5", "TagItem", 5, "GaugeX", "GaugeY", {}},       // track bar
    {"Gauge6", "TagItem", 6, "GaugeX", "GaugeY", {}},       // smooth gauge, strike-out and bold
    {"Gauge7", "TagItem", 7, "GaugeX", "GaugeY", {}},       // progress wheel
    {"Gauge8", "TagItem", 8, "GaugeX", "GaugeY", {}},       // analog gauge
    {"Gauge9", "TagItem", 9, "GaugeX", "GaugeY", {}},       // compass
    {"Gauge10", "TagItem", 10, "GaugeX", "GaugeY", {}},     // toggle switch
    {"ChartData11", "TagItem", 11, "ChartX", "ChartY", {}}, // strip chart
    {"Image1", "TagImages", 1, "PosX", "PosY", {}},         // picture
};

// Dropped at client point d of the visible area with the surface scrolled
// by s, a widget grabbed at g lands at d - g (+2 for value boxes) and is
// stored as that plus s; on screen it shows at d - g.
TEST_F(LayoutMouseTest, MouseDragOfEveryKindStoresTheContentPlace)
{
    for (const QPoint s : {QPoint(0, 0), QPoint(37, 53)}) {
        scrollTo(s);
        for (const Kind& k : kinds) {
            SCOPED_TRACE(std::string(k.widget) + (s.isNull() ? " not scrolled" : " scrolled"));
            auto* w = widget<QWidget>(QLatin1String(k.widget));
            ASSERT_TRUE(w);
            QSignalSpy moved(layout, &LayoutDrag::moved);
            const QPoint grab(5, 4), drop(250 + k.id * 7, 150 + k.id * 5);
            drag(w, grab, drop);
            const QPoint left = drop - grab - k.grabCorrection;
            EXPECT_EQ(stored(QLatin1String(k.table), k.id, QLatin1String(k.x), QLatin1String(k.y)), left + s);
            EXPECT_EQ(w->mapTo(viewport(), QPoint()), left);
            EXPECT_TRUE(w->isVisible());
            ASSERT_EQ(moved.count(), 1);
            EXPECT_EQ(moved[0][0].toString(), QLatin1String(k.table));
            EXPECT_EQ(moved[0][1].toInt(), k.id);
            EXPECT_EQ(QPoint(moved[0][2].toInt(), moved[0][3].toInt()), left + s);
            EXPECT_EQ(moved[0][4].toString(), QLatin1String(k.x));
            EXPECT_FALSE(layout->CurrentDrag);
        }
    }
}

// A press and release without moving puts every kind back exactly where it
// was (no grab or value-box correction) and stores that place.
TEST_F(LayoutMouseTest, MousePressAndReleaseInPlaceKeepsThePlace)
{
    scrollTo({11, 19});
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.widget);
        auto* w = widget<QWidget>(QLatin1String(k.widget));
        const QPoint before = w->pos();
        QTest::mousePress(w, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(3, 3));
        EXPECT_EQ(w->pos(), before);
        EXPECT_EQ(stored(QLatin1String(k.table), k.id, QLatin1String(k.x), QLatin1String(k.y)), before);
    }
}

// The widget is hidden while it is carried (labels and pictures stay), the
// drag image follows the cursor, and the editor page of the kind is asked for.
TEST_F(LayoutMouseTest, MouseDragHidesTheWidgetAndAsksForItsPage)
{
    struct Case {
        const char* widget;
        bool visible;
        const char* page;
    };
    const Case cases[] = {{"ItemTagLabel1", true, "Label"},       {"Image1", true, "Image"},
                          {"ItemTagData2", false, "Format Display"}, {"ItemTagData3", false, "Format Display"},
                          {"Gauge4", false, "Widget Indicator"}, {"ChartData11", false, "Trend Chart"},
                          {"Gauge10", false, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.widget);
        auto* w = widget<QWidget>(QLatin1String(c.widget));
        QSignalSpy pages(layout, &LayoutDrag::pageWanted);
        QTest::mousePress(w, Qt::LeftButton, {}, QPoint(2, 2));
        QTest::mouseMove(viewport(), QPoint(200, 300));
        EXPECT_EQ(w->isVisible(), c.visible);
        EXPECT_EQ(pages.count(), *c.page ? 1 : 0);
        if (pages.count()) EXPECT_EQ(pages[0][0].toString(), QLatin1String(c.page));
        auto* image = viewport()->findChild<QWidget*>(QStringLiteral("DragImage"));
        ASSERT_TRUE(image);
        // its hot spot is the grab point (value boxes: 2 further in)
        const QPoint hotSpot = QLatin1String(c.widget) == QLatin1String("ItemTagData2") ? QPoint(4, 4) : QPoint(2, 2);
        EXPECT_EQ(image->geometry(), QRect(QPoint(200, 300) - hotSpot, w->size()));
        QTest::mouseRelease(viewport(), Qt::LeftButton, {}, QPoint(200, 300));
        EXPECT_TRUE(w->isVisible());
        EXPECT_FALSE(viewport()->findChild<QWidget*>(QStringLiteral("DragImage")));
    }
}

// Refused starts and drops that the dashboard does not take change nothing:
// a locked picture, a smooth gauge whose value font is strike-out alone, a
// release outside the dashboard, and every press while the editor is closed.
TEST_F(LayoutMouseTest, MouseDragsThatDoNotMoveAnything)
{
    struct Case {
        const char* widget;
        const char* table;
        int id;
        const char* x;
        bool editor;
        bool outside;
    };
    const Case cases[] = {
        {"Image2", "TagImages", 2, "PosX", true, false},
        {"Gauge12", "TagItem", 12, "GaugeX", true, false},
        {"Gauge4", "TagItem", 4, "GaugeX", true, true},
        {"ItemTagLabel1", "TagLabel", 1, "PosX", true, true},
        {"Gauge4", "TagItem", 4, "GaugeX", false, false},
        {"ChartData11", "TagItem", 11, "ChartX", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.widget) + (c.editor ? "" : " editor closed") + (c.outside ? " outside" : ""));
        editorOpen = c.editor;
        state.PanelBusy = c.editor ? 1 : 0;
        auto* w = widget<QWidget>(QLatin1String(c.widget));
        const QPoint before = w->pos();
        const QString y = QString(QLatin1String(c.x)).replace(QLatin1Char('X'), QLatin1Char('Y'));
        const QPoint storedBefore = stored(QLatin1String(c.table), c.id, QLatin1String(c.x), y);
        if (c.outside)
            drag(w, {4, 4}, {700, 450}, window.get());
        else
            drag(w, {4, 4}, {250, 250});
        EXPECT_EQ(w->pos(), before);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(stored(QLatin1String(c.table), c.id, QLatin1String(c.x), y), storedBefore);
        EXPECT_FALSE(layout->CurrentDrag);
    }
}

// A progress bar without a value font size goes behind every widget after
// a drop; a label dropped on another widget comes in front of it, one
// dropped on the bare surface keeps its place in the stacking order.
TEST_F(LayoutMouseTest, MouseDropsChangeTheStackingOrderByKind)
{
    const QObjectList& order = surface->children();
    auto* bar = widget<QWidget>(QStringLiteral("Gauge4"));
    auto* label = widget<QWidget>(QStringLiteral("ItemTagLabel1"));
    auto* wheel = widget<QWidget>(QStringLiteral("Gauge7"));
    bar->raise();
    drag(bar, {3, 3}, {450, 350});
    EXPECT_EQ(order.indexOf(bar), 0);

    label->lower();
    const int bare = int(order.indexOf(label));
    drag(label, {1, 1}, {560, 380});
    EXPECT_EQ(order.indexOf(label), bare) << "on the bare surface";

    const QPoint onWheel = wheel->mapTo(viewport(), QPoint(20, 20));
    drag(label, {1, 1}, onWheel);
    EXPECT_EQ(order.indexOf(label), order.size() - 1) << "on another widget";
    EXPECT_EQ(wheel->pos(), QPoint(420, 80)) << "the widget underneath stays";
}

} // namespace
} // namespace qr::test
