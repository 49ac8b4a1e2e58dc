// REST grids and charts in the editor: a press picks one, moves carry it by
// the cursor's travel, Shift-moves resize it (never to 64 wide or 21 high or
// less), and the release stores place and size in its TagGrid row.
#include "LayoutFixture.h"
#include "dashboard/RuntimeNames.h"
#include "links/rest/RestGrids.h"

#include <QAbstractScrollArea>
#include <QSqlRecord>
#include <QSignalSpy>

namespace qr::test {
namespace {

class RestMouseTest : public LayoutFixture {
protected:
    void SetUp() override
    {
        LayoutFixture::SetUp();
        dataScreenOwner = std::make_unique<QObject>();
        grids = new rest::RestGrids(*host, dataScreen, dataScreenOwner.get());
        grids->install();
        sql(QStringLiteral(R"(
INSERT INTO TagPanel (PanelID, PanelName) VALUES (1, 'One');
INSERT INTO TagGrid (ID, PanelID, ServerName, ServerPort, APIName, PosX, PosY, GridWidth, GridHeight,
                     EnableChart, ChartLeft, ChartTop, ChartWidth, ChartHeight)
  VALUES (3, 1, '127.0.0.1', '9', 'none', 40, 50, 200, 100, 1, 300, 60, 180, 120);
)"));
        build();
        show();
    }

    void TearDown() override
    {
        LayoutFixture::TearDown();
        dataScreenOwner.reset();
    }

    QAbstractScrollArea* rest(const QString& name) { return widget<QAbstractScrollArea>(name); }

    // A mouse event at a screen point, sent where the platform sends it: the
    // widget's viewport, which keeps the mouse from the press on.
    bool send(QAbstractScrollArea* w, QEvent::Type type, QPoint global, Qt::KeyboardModifiers mods = {})
    {
        QWidget* vp = w->viewport();
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, vp->mapFromGlobal(QPointF(global)), QPointF(global), button, held, mods);
        return QApplication::sendEvent(vp, &e) && e.isAccepted();
    }

    QPoint visible(QWidget* w) { return w->mapTo(viewport(), QPoint()); }

    QVariantList row(const char* columns)
    {
        QSqlQuery q = execSql(db, QStringLiteral("SELECT %1 FROM TagGrid WHERE ID = 3").arg(QLatin1String(columns)));
        QVariantList out;
        if (q.next())
            for (int i = 0; i < q.record().count(); ++i) out << q.value(i).toInt();
        return out;
    }

    ComponentList dataScreen;
    std::unique_ptr<QObject> dataScreenOwner;
    rest::RestGrids* grids = nullptr;
};

TEST_F(RestMouseTest, MouseMovesGridAndChartByTheCursorTravel)
{
    struct Case {
        const char* widget;
        const char* columns;
        QPoint scroll;
    };
    const Case cases[] = {{"TableGrid3", "PosX, PosY, GridHeight, GridWidth", {0, 0}},
                          {"TableGrid3", "PosX, PosY, GridHeight, GridWidth", {23, 17}},
                          {"LineChart3", "ChartLeft, ChartTop, ChartHeight, ChartWidth", {9, 31}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.widget) + " scrolled " + std::to_string(c.scroll.x()));
        scrollTo(c.scroll);
        auto* w = rest(QLatin1String(c.widget));
        ASSERT_TRUE(w);
        const QPoint before = visible(w);
        QSignalSpy chosen(layout, &LayoutDrag::restChosen);
        QSignalSpy moved(layout, &LayoutDrag::restMoved);
        const QPoint start = w->viewport()->mapToGlobal(QPoint(10, 10));
        EXPECT_TRUE(send(w, QEvent::MouseButtonPress, start));
        EXPECT_EQ(layout->RestEditorTracking, 1);
        send(w, QEvent::MouseMove, start + QPoint(30, 20));
        send(w, QEvent::MouseMove, start + QPoint(35, 25));
        send(w, QEvent::MouseButtonRelease, start + QPoint(35, 25));
        EXPECT_EQ(visible(w), before + QPoint(35, 25));
        const QPoint content = before + QPoint(35, 25) + c.scroll;
        EXPECT_EQ(row(c.columns), (QVariantList{content.x(), content.y(), w->height(), w->width()}));
        EXPECT_EQ(layout->RestEditorTracking, 0);
        ASSERT_EQ(chosen.count(), 1);
        EXPECT_EQ(chosen[0][0].toInt(), 3);
        ASSERT_EQ(moved.count(), 1);
        EXPECT_EQ(moved[0][1].toBool(), QLatin1String(c.widget).startsWith(QLatin1String("TableGrid")));
    }
}

// Shift-moves size the grid to the cursor, never to 64 wide or 21 high or
// less (the last larger size stays); letting go of Shift and moving on adds
// all the travel since the press, the resize travel included.
TEST_F(RestMouseTest, MouseShiftResizesWithinBoundsThenMovesByAllTravel)
{
    auto* w = rest(names::tableGrid(3));
    const QPoint at = w->pos();
    const QPoint start = w->mapToGlobal(QPoint(10, 10));
    send(w, QEvent::MouseButtonPress, start);
    send(w, QEvent::MouseMove, w->mapToGlobal(QPoint(150, 60)), Qt::ShiftModifier);
    EXPECT_EQ(w->size(), QSize(150, 60));
    send(w, QEvent::MouseMove, w->mapToGlobal(QPoint(64, 21)), Qt::ShiftModifier);
    EXPECT_EQ(w->size(), QSize(150, 60));
    send(w, QEvent::MouseMove, w->mapToGlobal(QPoint(65, 22)), Qt::ShiftModifier);
    EXPECT_EQ(w->size(), QSize(65, 22));
    const QPoint last = w->mapToGlobal(QPoint(65, 22)) + QPoint(5, 7);
    send(w, QEvent::MouseMove, last);
    EXPECT_EQ(w->pos(), at + (last - start));
    send(w, QEvent::MouseButtonRelease, last);
    EXPECT_EQ(row("PosX, PosY, GridHeight, GridWidth"), (QVariantList{w->x(), w->y(), 22, 65}));
}

// Nothing moves while the editor is closed (the grid keeps its own mouse)
// or while the mouse is over the editor's REST list.
TEST_F(RestMouseTest, MousePressesThatStartNoMove)
{
    auto* w = rest(names::tableGrid(3));
    const QPoint at = w->pos();
    for (const bool overList : {false, true}) {
        editorOpen = overList;
        layout->RestEditorTracking = overList ? 1 : 0;
        const QPoint start = w->mapToGlobal(QPoint(10, 10));
        send(w, QEvent::MouseButtonPress, start);
        send(w, QEvent::MouseMove, start + QPoint(40, 40));
        send(w, QEvent::MouseButtonRelease, start + QPoint(40, 40));
        EXPECT_EQ(w->pos(), at);
    }
    EXPECT_EQ(row("PosX, PosY"), (QVariantList{40, 50}));
}

} // namespace
} // namespace qr::test
