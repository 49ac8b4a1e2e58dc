// The demo configuration's landing panel, built on the registry that the
// rebuild makes from the demo rows: the widgets the program shows at its
// first start, with the variables' initial values, then live values.
#include "DashboardFixture.h"
#include "registry/ReloadModbus.h"
#include "widgets/ProgressBar.h"
#include "widgets/SmoothGauge.h"

#include <QLineEdit>

namespace qr::test {
namespace {

class DemoPanelTest : public DashboardFixture {
protected:
    bool demo() const override { return true; }
};

TEST_F(DemoPanelTest, LandingPanelShowsItsItemsWithTheirValues)
{
    ReloadModbus(db, registry, ReloadContext{});
    build(1);
    pass();

    for (const char* name : {"ItemTagData1", "ItemTagData2", "ItemTagData3", "ItemTagData4"})
        EXPECT_TRUE(widget<QLineEdit>(QLatin1String(name))) << name;
    auto* level = widget<ProgressBar>("Gauge4");
    ASSERT_TRUE(level);
    ASSERT_TRUE(widget<SmoothGauge>("Gauge3"));
    EXPECT_TRUE(widget<QLabel>("ItemTagLabel1"));
    for (const WidgetBinding& r : host->bindings) EXPECT_GE(r.ValueIndex, 0) << r.Notes.toStdString();

    const QString time = registry.IsiData(registry.indexOf(QStringLiteral("DemoTime")));
    EXPECT_EQ(widget<QLineEdit>("ItemTagData1")->text(), time + QLatin1Char(' '));

    // What the clock and formula variables will produce once they run.
    set(QStringLiteral("DemoTime"), QStringLiteral("10:15:00"));
    set(QStringLiteral("DemoLevel"), QStringLiteral("67.5"));
    pass();
    EXPECT_EQ(widget<QLineEdit>("ItemTagData1")->text(), QStringLiteral("10:15:00 "));
    EXPECT_EQ(widget<QLineEdit>("ItemTagData4")->text(), QStringLiteral("67.5 "));
    EXPECT_EQ(level->position(), 68);
}

} // namespace
} // namespace qr::test
