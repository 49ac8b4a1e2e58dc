// What the builder hangs on the widgets: presses arrive as drags at the
// handler of the widget's kind (and do nothing while no handler is plugged
// in), right clicks at the context menu, and the editor's design grid.
#include "DashboardFixture.h"
#include "dashboard/DesignGrid.h"

#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QLineEdit>
#include <QRadioButton>
#include <QMouseEvent>

namespace qr::test {
namespace {

// A left press and release in the middle of w.
void click(QWidget* w)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
}

class WidgetEventsTest : public DashboardFixture {
protected:
    void SetUp() override
    {
        DashboardFixture::SetUp();
        sql(QStringLiteral(R"(
INSERT INTO TagPanel (PanelID, PanelName) VALUES (1, 'One');
INSERT INTO TagItem (PanelID, ID, Notes, DataDisplay, ReadOnly, EnableOutput, EnableGauge, GaugeType, PosX, PosY, GaugeX, GaugeY)
  VALUES (1, 1, 'B', 'Boolean', 0, 1, 1, 'Toggle Switch', 10, 10, 100, 10),
         (1, 2, 'F', 'Float', 0, 1, 1, 'Gauge Bar', 10, 50, 100, 50);
)"));
        build();
        window->show();
    }
};

TEST_F(WidgetEventsTest, PressesRunTheStartAndEndDragHandlersOfTheWidgetsKind)
{
    std::vector<std::string> calls;
    auto record = [&](const char* what) { return [&calls, what](QWidget* w) { calls.push_back(what + w->objectName().toStdString()); }; };
    host->handlers.RadioButton1StartDrag = record("radio start ");
    host->handlers.RadioButton1EndDrag = record("radio end ");
    host->handlers.VrSwitch1StartDrag = record("switch start ");
    host->handlers.eSlaveIDStartDrag = record("box start ");
    host->handlers.AdvSmoothGauge1StartDrag = record("smooth start ");
    bool mouseDown = false;
    host->handlers.AdvSmoothGauge1MouseDown = [&](QWidget*, QMouseEvent*) { mouseDown = true; };

    auto* radio = widget<QRadioButton>("ItemTagData1");
    click(radio);
    EXPECT_FALSE(radio->isChecked()) << "a press is a drag, not a click";
    click(widget<QWidget>("Gauge1"));
    click(widget<QLineEdit>("ItemTagData2"));
    click(widget<QWidget>("Gauge2"));
    EXPECT_EQ(calls, (std::vector<std::string>{"radio start ItemTagData1", "radio end ItemTagData1", "switch start Gauge1",
                                               "box start ItemTagData2"}));
    EXPECT_TRUE(mouseDown) << "the smooth gauge drags manually, from its mouse-down handler";
}

TEST_F(WidgetEventsTest, UnpluggedHandlersLeaveAPressWithoutEffect)
{
    auto* radio = widget<QRadioButton>("ItemTagData1");
    click(radio);
    EXPECT_FALSE(radio->isChecked());
}

TEST_F(WidgetEventsTest, ContextMenuRequestReachesPopupMenu1)
{
    QWidget* sender = nullptr;
    host->handlers.PopupMenu1Popup = [&](QWidget* w, const QPoint&) { sender = w; };
    auto* box = widget<QLineEdit>("ItemTagData2");
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(2, 2), box->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(box, &e);
    EXPECT_EQ(sender, box);
}

TEST_F(WidgetEventsTest, ShowGridPaintsGreyDotsEveryEightPixels)
{
    for (QObject* c : surface->children())
        if (auto* w = qobject_cast<QWidget*>(c)) w->hide();
    auto dot = [&] {
        const QImage shot = surface->grab(QRect(0, 0, 40, 40)).toImage();
        return std::pair{shot.pixelColor(16, 16), shot.pixelColor(17, 16)};
    };
    const auto [before, besideBefore] = dot();
    setShowGrid(*host, true);
    EXPECT_TRUE(showGrid(*host));
    const auto [on, beside] = dot();
    EXPECT_EQ(on, QColor(128, 128, 128));
    EXPECT_NE(beside, QColor(128, 128, 128));
    setShowGrid(*host, false);
    EXPECT_EQ(dot().first, before);
}

// The first dot of a paint lies on the next multiple of 8 at or after the
// clip edges; nothing else in the clip is touched.
TEST_F(WidgetEventsTest, GridDotsOfAClipRectangle)
{
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setClipRect(QRect(QPoint(3, 5), QPoint(19, 19)));
        paintDesignGrid(p, QRect(QPoint(3, 5), QPoint(19, 19)));
    }
    std::vector<QPoint> dots;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != QColor(Qt::white)) {
                EXPECT_EQ(image.pixelColor(x, y), QColor(128, 128, 128));
                dots.emplace_back(x, y);
            }
    EXPECT_EQ(dots, (std::vector<QPoint>{{8, 8}, {16, 8}, {8, 16}, {16, 16}}));
}

// Scrolled, the dots keep to the visible area: the first visible column and
// row of the surface are dots whatever the scroll position.
TEST_F(WidgetEventsTest, GridDotsFollowTheVisibleArea)
{
    for (QObject* c : surface->children())
        if (auto* w = qobject_cast<QWidget*>(c)) w->hide();
    window->resize(300, 200);
    panel->resize(300, 200);
    window->show();
    setShowGrid(*host, true);
    panel->horizontalScrollBar()->setValue(13);
    panel->verticalScrollBar()->setValue(21);
    const QImage shot = panel->viewport()->grab(QRect(0, 0, 24, 24)).toImage();
    EXPECT_EQ(shot.pixelColor(8, 8), QColor(128, 128, 128));
    EXPECT_NE(shot.pixelColor(8 + 13 % 8, 8 + 21 % 8), QColor(128, 128, 128));
}

} // namespace
} // namespace qr::test
