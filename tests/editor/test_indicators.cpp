// The "Widget Indicator" sub-page: every kind built by the dashboard's own
// builder, its defaults, its place in the preview or on the surface, and
// the row it writes.
#include "ItemEditorFixture.h"
#include "widgets/ColorField.h"
#include "widgets/AnalogGauge.h"
#include "widgets/AngularMeter.h"
#include "widgets/ProgressBar.h"
#include "widgets/ProgressWheel.h"
#include "widgets/SmoothGauge.h"
#include "widgets/ToggleSwitch.h"
#include "widgets/TrackBar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QSpinBox>

namespace qr::test {
namespace {

class IndicatorTest : public ItemEditorFixture {
protected:
    // Gauge widgets are found by the name "Gauge" plus the item ID.
    QWidget* gauge(int id) { return widget<QWidget>(QStringLiteral("Gauge%1").arg(id)); }
    // The panel's colour (TagPanel 1) in the defaults.
    static constexpr int Panel = 13421772;
};

// One item gets its indicator enabled, then each kind and orientation is chosen in turn; every
// choice rebuilds the gauge under the same name, which is checked against its class, size, place
// and row.
TEST_F(IndicatorTest, EveryKindIsBuiltWithItsDefaultsInThePreview)
{
    struct Case {
        const char* kind;
        const char* orientation;
        const char* className;
        QSize size;          // on screen
        // QSize takes width first while the row fields run height then width, so the horizontal
        // bar's {210, 25} on screen matches height 25 and width 210 in the row; the toggle switch
        // is the one case whose screen size differs from its row.
        int height, width;   // in the row
        int progress, background, fontColor, fontSize;
    };
    const Case cases[] = {
        {"Progress Bar", "Horizontal", "qr::ProgressBar", {210, 25}, 25, 210, Panel, 0xF1DDDD, 0xFFFF00, 8},
        {"Progress Bar", "Vertical", "qr::ProgressBar", {25, 110}, 110, 25, Panel, 0xF1DDDD, 0xFFFF00, 8},
        {"Track Bar", "Horizontal", "qr::TrackBar", {210, 35}, 35, 210, 0xFFFF00, Panel, 0xF1DDDD, 1},
        {"Track Bar", "Vertical", "qr::TrackBar", {35, 110}, 110, 35, 0xFFFF00, Panel, 0xF1DDDD, 1},
        {"Circle Bar", "Horizontal", "qr::ProgressWheel", {128, 128}, 128, 128, 0xFFFF00, Panel, 0xF1DDDD, 88},
        {"Circle Bar", "Vertical", "qr::ProgressWheel", {200, 200}, 200, 200, 0xFFFF00, Panel, 0xF1DDDD, 88},
        {"Gauge Bar", "Horizontal", "qr::SmoothGauge", {180, 180}, 180, 180, 0xFFFF00, Panel, 0xF1DDDD, 8},
        {"Gauge Bar", "Vertical", "qr::SmoothGauge", {120, 120}, 120, 120, 0xFFFF00, Panel, 0xF1DDDD, 8},
        {"Analog Bar", "Vertical", "qr::AnalogGauge", {200, 108}, 108, 200, 0xFFFF00, Panel, 0xF1DDDD, 8},
        {"Compass", "Horizontal", "qr::AngularMeter", {180, 180}, 180, 180, 0xFFFF00, 0x00FFFF, 0xF1DDDD, 8},
        {"Toggle Switch", "Horizontal", "qr::ToggleSwitch", {26, 26}, 128, 178, 0xFFFF00, Panel, 0xF1DDDD, 8},
    };
    const int id = create(1);
    // The indicator page is brought to the front and its enable box ticked before any change, so
    // the kind and orientation choices apply live.
    front(page->PageIndicator);
    page->eGaugeEnable->setChecked(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.orientation);
        page->eGaugeType->setCurrentText(QLatin1String(c.kind));
        page->eGaugeOrientation->setCurrentText(QLatin1String(c.orientation));
        QWidget* g = gauge(id);
        ASSERT_NE(g, nullptr);
        // The meta-object's class name includes the qr namespace.
        EXPECT_STREQ(g->metaObject()->className(), c.className);
        EXPECT_EQ(g->parentWidget(), page->PanelTag);
        // In the preview every kind stands at 8, 8 whatever its GaugeX and GaugeY.
        EXPECT_EQ(g->pos(), QPoint(8, 8));
        EXPECT_EQ(g->size(), c.size);
        // The gauge carries the item ID as its tag.
        EXPECT_EQ(ComponentList::tagOf(g), id);
        EXPECT_FALSE(g->isHidden());
        EXPECT_EQ(text(id, "GaugeType"), QLatin1String(c.kind));
        EXPECT_EQ(text(id, "GaugeOrientation"), QLatin1String(c.orientation));
        EXPECT_EQ(col(id, "GaugeHeight"), c.height);
        EXPECT_EQ(col(id, "GaugeWidth"), c.width);
        EXPECT_EQ(col(id, "GaugeColor"), c.progress);
        EXPECT_EQ(col(id, "GaugeBackGround"), c.background);
        EXPECT_EQ(col(id, "GaugeFontColor"), c.fontColor);
        EXPECT_EQ(col(id, "GaugeFontSize"), c.fontSize);
        EXPECT_EQ(col(id, "EnableGauge"), 1);
    }
    // the compass also set its range, and no second gauge was ever left behind
    EXPECT_EQ(col(id, "GaugeMaxValue"), 360);
    // Counts every component whose name starts with "Gauge": exactly one means each rebuild freed
    // the gauge it replaced.
    int gauges = 0;
    for (int i = 0; i < components.count(); ++i)
        if (components.at(i)->objectName().startsWith(QLatin1String("Gauge"))) ++gauges;
    EXPECT_EQ(gauges, 1);
}

// A progress bar already placed on the surface is switched to a compass: the compass is a new
// widget, back in the preview at 8, 8 with its 180 by 180 size, the 360 range and the needle
// colour the cases above list as its background.
TEST_F(IndicatorTest, ProgressBarTurnedCompassIsReplacedInThePreview)
{
    const int id = create(1);
    front(page->PageIndicator);
    page->eGaugeEnable->setChecked(true);
    auto* bar = qobject_cast<ProgressBar*>(gauge(id));
    ASSERT_NE(bar, nullptr);
    dropOnSurface(bar, 60, 70);
    page->eGaugeType->setCurrentText(QStringLiteral("Compass"));
    auto* compass = qobject_cast<AngularMeter*>(gauge(id));
    ASSERT_NE(compass, nullptr);
    // No ProgressBar is left under the name.
    EXPECT_EQ(widget<ProgressBar>(QStringLiteral("Gauge%1").arg(id)), nullptr);
    EXPECT_EQ(compass->parentWidget(), page->PanelTag);
    EXPECT_EQ(compass->geometry(), QRect(8, 8, 180, 180));
    EXPECT_DOUBLE_EQ(compass->maxValue(), 360);
    EXPECT_EQ(compass->needleColor(), 0x00FFFF);
}

TEST_F(IndicatorTest, PlacedIndicatorMovesWithThePositionFieldsAndScroll)
{
    const int id = create(1);
    front(page->PageIndicator);
    page->eGaugeEnable->setChecked(true);
    QWidget* g = gauge(id);
    page->eGaugeX->setValue(400); // in the preview it goes back to 8, 8
    EXPECT_EQ(g->pos(), QPoint(8, 8));
    // Dropped on the surface and scrolled by 50 and 20, the gauge follows the row values less the
    // scroll: X 400 and Y 300 place it at 400 - 50 = 350 and 300 - 20 = 280.
    dropOnSurface(g, 10, 10);
    panel->horizontalScrollBar()->setValue(50);
    panel->verticalScrollBar()->setValue(20);
    page->eGaugeY->setValue(300);
    // The same widget is moved, not rebuilt.
    EXPECT_EQ(gauge(id), g);
    EXPECT_EQ(g->parentWidget(), surface);
    EXPECT_EQ(g->pos(), QPoint(350, 280));
    EXPECT_EQ(col(id, "GaugeX"), 400);
    EXPECT_EQ(col(id, "GaugeY"), 300);
}

TEST_F(IndicatorTest, ProgressBarWithFontSizeZeroLiesBehindTheValueBox)
{
    const int id = create(1);
    auto* box = widget<QLineEdit>(QStringLiteral("ItemTagData%1").arg(id));
    front(page->PageIndicator);
    page->eGaugeEnable->setChecked(true);
    // The stacking index is the widget's place among PanelTag's children, and a lower index lies
    // behind; font size 0 sends the progress bar behind the item's value box, size 3 puts it in
    // front.
    auto stackIndex = [&](QWidget* w) { return page->PanelTag->children().indexOf(w); };
    page->eGaugeFontSize->setValue(0);
    EXPECT_LT(stackIndex(gauge(id)), stackIndex(box));
    page->eGaugeFontSize->setValue(3);
    EXPECT_GT(stackIndex(gauge(id)), stackIndex(box));
}

TEST_F(IndicatorTest, LiveApplyNeedsTheEnableBoxAndUpdateRemovesTheIndicator)
{
    const int id = create(1);
    front(page->PageIndicator);
    // With the enable box off the width change neither builds a gauge nor writes the row, which
    // keeps its default of 150.
    page->eGaugeWidth->setValue(99); // enable box off: nothing applies
    EXPECT_EQ(gauge(id), nullptr);
    EXPECT_EQ(col(id, "GaugeWidth"), 150);

    page->eGaugeEnable->setChecked(true);
    ASSERT_NE(gauge(id), nullptr);
    page->eGaugeEnable->setChecked(false); // applies nothing by itself
    EXPECT_NE(gauge(id), nullptr);
    // Clearing the box left the gauge in place; only the update button writes EnableGauge 0 and
    // frees it.
    page->Button7Click();
    EXPECT_EQ(gauge(id), nullptr);
    EXPECT_EQ(col(id, "EnableGauge"), 0);
}

} // namespace
} // namespace qr::test
