// The editor's row dialogs: relayout of ticked labels and items, the picture
// reorder and the trend picker; their rows and the widgets on the dashboard
// agree afterwards.
#include "LayoutFixture.h"
#include "editor/dialogs/RelayoutDialog.h"
#include "editor/dialogs/ReorderImagesDialog.h"
#include "editor/dialogs/TrendPicker.h"
#include "editor/layout/TitleOrder.h"
#include "platform/Dialogs.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlRecord>
#include <QTableWidget>

namespace qr::test {
namespace {

class LayoutDialogTest : public LayoutFixture {
protected:
    void SetUp() override
    {
        LayoutFixture::SetUp();
        state.ProgramFolder = dir.path() + QLatin1Char('/');
        context.state = &state;
        context.dashboard = host;
        context.connectionName = TestConnection;
        context.dialogs = &dialogs;
        context.window = window.get();
    }

    QVariantList column(const QString& sqlText)
    {
        QSqlQuery q = execSql(db, sqlText);
        QVariantList out;
        while (q.next()) out << (q.record().count() == 1 ? q.value(0) : QVariant(QVariantList{q.value(0), q.value(1)}));
        return out;
    }

    QPoint shownAt(const QString& name) { return widget<QWidget>(name)->mapTo(viewport(), QPoint()); }

    EditorContext context;
    ScriptedDialogs dialogs;
};

// Labels: a grid listed by left edge, stacked by ID; a label without a
// widget takes the current place without advancing; the widgets land at
// their stored places less the scroll position and the ticks are cleared.
TEST_F(LayoutDialogTest, LabelRelayoutStacksTickedLabelsByIdInBothOrientations)
{
    sql(QStringLiteral(R"(
INSERT INTO TagPanel (PanelID, PanelName) VALUES (1, 'One');
INSERT INTO TagLabel (PanelID, ID, TagCaption, TagFontSize, PosX, PosY) VALUES
  (1, 1, 'Tank level', 8, 300, 5), (1, 2, 'Gone', 8, 250, 5), (1, 3, 'Outlet temperature', 14, 200, 5),
  (1, 4, 'Not ticked', 8, 10, 5), (1, 5, 'Pump', 11, 100, 5);
)"));
    build();
    show();
    components.freeByName(QStringLiteral("ItemTagLabel2"));
    const QSize s1 = QFontMetrics(widget<QLabel>("ItemTagLabel1")->font()).size(Qt::TextSingleLine, "Tank level");
    const QSize s3 = QFontMetrics(widget<QLabel>("ItemTagLabel3")->font()).size(Qt::TextSingleLine, "Outlet temperature");

    struct Case {
        int orientation;
        QVariantList places; // of IDs 1, 2, 3, 5
    };
    const Case cases[] = {
        {0, {QVariantList{10, 20}, QVariantList{10, 20 + s1.height() + 8}, QVariantList{10, 20 + s1.height() + 8},
             QVariantList{10, 20 + s1.height() + s3.height() + 16}}},
        {1, {QVariantList{10, 20}, QVariantList{10 + s1.width() + 8, 20}, QVariantList{10 + s1.width() + 8, 20},
             QVariantList{10 + s1.width() + s3.width() + 16, 20}}},
    };
    scrollTo({7, 9});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        execSql(db, QStringLiteral("UPDATE TagLabel SET RePos = 0, PosY = 5, "
                                   "PosX = CASE ID WHEN 1 THEN 300 WHEN 2 THEN 250 WHEN 3 THEN 200 WHEN 4 THEN 10 ELSE 100 END"));
        relayoutLabels(context, 1, [&](RelayoutDialog& d) {
            EXPECT_EQ(d.rowIds(), (std::vector<int>{4, 5, 3, 2, 1})) << "listed by left edge";
            EXPECT_EQ(d.StartPosX->value(), 300) << "the current row's place";
            for (int row : {1, 2, 3, 4}) d.SaveBoolean(row);
            EXPECT_EQ(d.grid->item(4, 0)->checkState(), Qt::Checked);
            d.StartPosX->setValue(10);
            d.StartPosY->setValue(20);
            d.OrientationLayout->setCurrentIndex(c.orientation);
            d.Button1->click();
            return d.result();
        });
        EXPECT_EQ(column(QStringLiteral("SELECT PosX, PosY FROM TagLabel WHERE ID <> 4 ORDER BY ID")), c.places);
        EXPECT_EQ(column(QStringLiteral("SELECT PosX, PosY FROM TagLabel WHERE ID = 4")), (QVariantList{QVariantList{10, 5}}));
        EXPECT_EQ(shownAt(QStringLiteral("ItemTagLabel5")),
                  QPoint(c.places[3].toList()[0].toInt(), c.places[3].toList()[1].toInt()) - QPoint(7, 9));
        EXPECT_EQ(column(QStringLiteral("SELECT SUM(RePos) FROM TagLabel")), (QVariantList{0}));
        EXPECT_TRUE(dialogs.showed(QStringLiteral("Relayout Panel is done..")));
        EXPECT_FALSE(state.SuppressEditorScroll);
    }
}

// Items advance by the size of their value box or radio item; a ticked item
// without an output is stored at its place but its widget stays and so does
// its tick. A cancelled dialog moves nothing.
TEST_F(LayoutDialogTest, ItemRelayoutMovesOnlyItemsWithAnOutput)
{
    sql(QStringLiteral(R"(
INSERT INTO TagPanel (PanelID, PanelName) VALUES (1, 'One');
INSERT INTO TagItem (PanelID, ID, TagName, Notes, DataDisplay, ReadOnly, EnableOutput, EnableGauge, GaugeType,
                     PosX, PosY, TagWidth, TagHeight, RePos) VALUES
  (1, 1, 'ItemTagData1', 'Flow', 'Float', 1, 1, 0, '', 400, 10, 100, 21, 1),
  (1, 2, 'ItemTagData2', 'Pump', 'Boolean', 0, 1, 0, '', 400, 60, 80, 16, 1),
  (1, 3, 'ItemTagData3', 'Level', 'Float', 1, 0, 1, 'Progress Bar', 400, 90, 100, 21, 1),
  (1, 4, 'ItemTagData4', 'Flow', 'Float', 1, 1, 0, '', 400, 120, 100, 21, 1);
)"));
    for (const char* n : {"Flow", "Pump", "Level"}) variable(n, "0");
    build();
    show();
    relayoutItems(context, 0, [](RelayoutDialog& d) { return QDialog::Rejected; });
    EXPECT_EQ(widget<QWidget>("ItemTagData1")->pos(), QPoint(400, 10));

    relayoutItems(context, 0, [](RelayoutDialog& d) {
        d.SaveBoolean(3); // item 4 no longer ticked
        d.StartPosX->setValue(10);
        d.StartPosY->setValue(20);
        d.marginPos->setValue(5);
        d.Button1Click();
        return d.result();
    });
    const int h1 = widget<QWidget>("ItemTagData1")->height(), h2 = widget<QWidget>("ItemTagData2")->height();
    EXPECT_EQ(column(QStringLiteral("SELECT PosX, PosY FROM TagItem ORDER BY ID")),
              (QVariantList{QVariantList{10, 20}, QVariantList{10, 25 + h1}, QVariantList{10, 30 + h1 + h2},
                            QVariantList{400, 120}}));
    EXPECT_EQ(widget<QWidget>("ItemTagData1")->pos(), QPoint(10, 20));
    EXPECT_EQ(widget<QWidget>("ItemTagData2")->pos(), QPoint(10, 25 + h1));
    EXPECT_EQ(column(QStringLiteral("SELECT RePos FROM TagItem ORDER BY ID")), (QVariantList{0, 0, 1, 0}));
}

// The start and distance fields take numbers only, the orientation starts
// on the first entry whenever the dialog shows, and a tick on a grid
// without rows is refused with a message.
TEST_F(LayoutDialogTest, RelayoutInputsAndEmptyGrid)
{
    RelayoutDialog d(context, RelayoutKind::Labels, window.get());
    EXPECT_EQ(d.marginPos->value(), 8);
    d.StartPosX->clear();
    QTest::keyClicks(d.StartPosX, QStringLiteral("1x2"));
    EXPECT_EQ(d.StartPosX->value(), 12);
    d.OrientationLayout->setCurrentIndex(1);
    d.show();
    EXPECT_EQ(d.OrientationLayout->currentText(), QStringLiteral("Vertical Up to Down"));
    d.SaveBoolean(0);
    EXPECT_TRUE(dialogs.showed(QStringLiteral("No Record To Save..!")));
}

class ReorderTest : public LayoutDialogTest {
protected:
    void SetUp() override
    {
        LayoutDialogTest::SetUp();
        QImage picture(40, 30, QImage::Format_RGB888);
        picture.fill(Qt::red);
        picture.save(dir.filePath(QStringLiteral("a.png")));
        picture.fill(Qt::green);
        picture.save(dir.filePath(QStringLiteral("b.png")));
        sql(QStringLiteral(R"(
INSERT INTO TagPanel (PanelID, PanelName) VALUES (1, 'One');
INSERT INTO TagImages (PanelID, ID, TagName, ImageNotes, ImageLocation, Visible, Transparent, LockImages, Notes,
                       PosX, PosY, Height, Width, IDPanel, PanelHeight, PanelWidth, PanelLeft, PanelTop) VALUES
  (1, 1, 'Image1', 'beta', 'a.png', 1, 0, 0, '', 100, 100, 30, 40, 0, 0, 0, 0, 0),
  (1, 2, 'Image2', 'alpha', 'b.png', 1, 1, 1, 'go', 120, 110, 31, 41, 2, 200, 300, 5, 6),
  (1, 3, 'Image3', 'gamma', 'a.png', 1, 0, 0, '', 400, 300, 30, 40, 0, 0, 0, 0, 0);
)"));
        build();
        show();
    }
    static constexpr const char* Attributes =
        "ImageNotes, ImageLocation, Visible, Transparent, LockImages, Notes, PosX, PosY, Height, Width, IDPanel, "
        "PanelHeight, PanelWidth, PanelLeft, PanelTop";
    QVariantList row(int id)
    {
        QSqlQuery q = execSql(db, QStringLiteral("SELECT ID, PanelID, TagName, %1 FROM TagImages WHERE ID = ?")
                                      .arg(QLatin1String(Attributes)), {id});
        QVariantList out;
        if (q.next())
            for (int i = 0; i < q.record().count(); ++i) out << q.value(i).toString();
        return out;
    }
    int rowOf(ReorderImagesDialog& d, int id)
    {
        const auto& ids = d.rowIds();
        return int(std::find(ids.begin(), ids.end(), id) - ids.begin());
    }
    // Which of the two pictures is drawn over the other.
    bool above(const QString& upper, const QString& lower)
    {
        const QObjectList& order = surface->children();
        return order.indexOf(widget<QWidget>(upper)) > order.indexOf(widget<QWidget>(lower));
    }
};

// Two double-clicks exchange every attribute but ID, PanelID and TagName;
// after "Done.." the pictures are made again in row order, so the one at
// the first row's old place is now drawn over the other.
TEST_F(ReorderTest, SwapExchangesAttributesAndStackingOrder)
{
    const QVariantList a = row(1), b = row(2), c = row(3);
    EXPECT_TRUE(above(QStringLiteral("Image2"), QStringLiteral("Image1")));
    scrollTo({5, 8});
    reorderImages(context, [&](ReorderImagesDialog& d) {
        d.show();
        d.DBGrid1DblClick(rowOf(d, 1));
        EXPECT_EQ(d.FirstPickID, 1);
        EXPECT_EQ(d.DBGrid1->item(rowOf(d, 1), 0)->background().color(), QColor(Qt::red));
        d.DBGrid1DblClick(rowOf(d, 2));
        EXPECT_EQ(d.FirstPickID, 0);
        d.Button1->click();
        return d.result();
    });
    EXPECT_EQ(row(1), (QVariantList{a[0], a[1], a[2]} + b.mid(3)));
    EXPECT_EQ(row(2), (QVariantList{b[0], b[1], b[2]} + a.mid(3)));
    EXPECT_EQ(row(3), c);
    // A's old place (100, 100) now shows Image2, drawn over Image1.
    EXPECT_EQ(shownAt(QStringLiteral("Image2")), QPoint(100, 100) - QPoint(5, 8));
    EXPECT_EQ(shownAt(QStringLiteral("Image1")), QPoint(120, 110) - QPoint(5, 8));
    EXPECT_TRUE(above(QStringLiteral("Image2"), QStringLiteral("Image1")));
    EXPECT_EQ(widget<QWidget>("Image1")->cursor().shape(), Qt::PointingHandCursor);

    // The same row picked twice keeps its values.
    reorderImages(context, [&](ReorderImagesDialog& d) {
        d.DBGrid1DblClick(rowOf(d, 3));
        d.DBGrid1DblClick(rowOf(d, 3));
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(row(3), c);
}

// Title clicks sort ascending, descending, ascending again; another title
// starts ascending; the clicked title is the bold one.
TEST_F(ReorderTest, TitleClicksAlternateTheSort)
{
    ReorderImagesDialog d(context, window.get());
    struct Step {
        int column;
        const char* sort;
        std::vector<int> ids;
    };
    const Step steps[] = {{0, "ImageNotes ASC", {2, 1, 3}}, {0, "ImageNotes DESC", {3, 1, 2}},
                          {0, "ImageNotes ASC", {2, 1, 3}}, {2, "PosX ASC", {1, 2, 3}}};
    for (const Step& s : steps) {
        d.DBGrid1->horizontalHeader()->sectionClicked(s.column);
        EXPECT_EQ(d.sortText(), QLatin1String(s.sort));
        EXPECT_EQ(d.rowIds(), s.ids);
        EXPECT_EQ(ReorderImagesDialog::SortedColumnIndex, s.column);
        for (int c = 0; c < 4; ++c) EXPECT_EQ(d.DBGrid1->horizontalHeaderItem(c)->font().bold(), c == s.column);
    }
}

TEST_F(LayoutDialogTest, TrendPickerListsThePanelsChartNames)
{
    sql(QStringLiteral(R"(
INSERT INTO TagItem (PanelID, ID, Notes, EnableCharting, ChartName) VALUES
  (1, 1, 'a', 1, 'Trend'), (1, 2, 'b', 1, 'Trend'), (1, 3, 'c', 1, 'Flow'), (1, 4, 'd', 0, 'Off'),
  (1, 5, 'e', 1, ''), (2, 6, 'f', 1, 'Elsewhere');
)"));
    TrendPicker picker(context, 1);
    ASSERT_EQ(picker.grid->rowCount(), 2);
    EXPECT_EQ(picker.grid->item(0, 0)->text(), QStringLiteral("Flow"));
    EXPECT_EQ(picker.grid->item(1, 1)->text(), QStringLiteral("2"));

    auto choose = [&](bool select) {
        return pickTrendChart(context, QPoint(10, 10), [select](TrendPicker& p) {
            p.grid->setCurrentCell(1, 0);
            (select ? p.Select : p.Cancel)->click();
            return p.result();
        });
    };
    EXPECT_EQ(choose(true), std::optional<QString>(QStringLiteral("Trend")));
    EXPECT_EQ(choose(false), std::nullopt);
}

// A title click orders labels by name and pictures by note whatever the
// column; the item grid by its current field, which must be a real column.
TEST_F(LayoutDialogTest, TitleClickOrderOfTheRowGrids)
{
    EXPECT_EQ(titleClickOrder(db, RowGrid::Labels, QStringLiteral("PosX")), QStringLiteral("TagName"));
    EXPECT_EQ(titleClickOrder(db, RowGrid::Pictures), QStringLiteral("ImageNotes"));
    EXPECT_EQ(titleClickOrder(db, RowGrid::Items, QStringLiteral("itemname")), QStringLiteral("ItemName"));
    EXPECT_EQ(titleClickOrder(db, RowGrid::Items, QStringLiteral("ID; DROP TABLE TagItem")), std::nullopt);
    EXPECT_EQ(titleClickOrder(db, RowGrid::Items, QString()), std::nullopt);
}

} // namespace
} // namespace qr::test
