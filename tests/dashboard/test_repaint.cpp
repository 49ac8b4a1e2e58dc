// The repaint after a value refresh: what the window shows (its backing
// store, painted piece by piece as the widgets changed) must equal a fresh
// rendering of the whole window, on a panel whose widgets overlap: a
// background picture, transparent and opaque labels over it, value boxes,
// gauges and a strip chart over one another. And the stacking the build,
// raise, lower and stackUnder give stays what is seen through every pass.
#include "DashboardFixture.h"
#include "dashboard/RepaintBatch.h"
#include "dashboard/RuntimeNames.h"

#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>

namespace qr::test {
namespace {

constexpr QRgb Red = qRgb(255, 0, 0), Blue = qRgb(0, 0, 255), Green = qRgb(0, 160, 0);

// Each test runs twice: the written widgets repainted one by one, and as one
// region (as a pass that wrote many of them does).
class RepaintTest : public DashboardFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        RepaintBatch::oneByOneLimit = GetParam() ? 0 : 1e300;
        DashboardFixture::SetUp();
        state.ProgramFolder = dir.path() + QLatin1Char('/');
        QDir(dir.path()).mkpath(QStringLiteral("pics"));
        QImage back(220, 120, QImage::Format_RGB32);
        back.fill(Green);
        ASSERT_TRUE(back.save(dir.filePath(QStringLiteral("pics/back.png"))));
        // Colours are TColor numbers ($BBGGRR): 255 is red, 16711680 blue.
        sql(QStringLiteral(R"(
INSERT INTO TagPanel (PanelID, PanelName) VALUES (1, 'One');
INSERT INTO TagVariable (Notes, DataDisplay) VALUES ('V1', 'Float'), ('V2', 'Float'), ('V3', 'Float'),
  ('V4', 'Float'), ('V5', 'Float'), ('V6', 'Float');
INSERT INTO TagImages (PanelID, ID, ImageNotes, ImageLocation, PosX, PosY, Visible, Transparent) VALUES
  (1, 1, 'BACKGROUND', 'pics/back.png', 10, 10, 1, 0);
INSERT INTO TagLabel (PanelID, ID, TagCaption, Notes, PosX, PosY, TagTransparent, TagFontColor, TagFontSize) VALUES
  (1, 1, '0', '@=V1', 20, 20, 1, 16777215, 14);
INSERT INTO TagLabel (PanelID, ID, TagCaption, Notes, PosX, PosY, TagTransparent, TagBackgroundColor, TagTextLength, TagHeight) VALUES
  (1, 2, 'A', '', 200, 150, 0, 255, 80, 30),
  (1, 3, 'B', '', 240, 165, 0, 16711680, 80, 30),
  (1, 4, '0', '@=V2', 60, 45, 0, 65535, 90, 22);
INSERT INTO TagItem (PanelID, ID, Notes, DataDisplay, TagDataFormat, EnableOutput, EnableGauge, GaugeType,
  GaugeX, GaugeY, GaugeWidth, GaugeHeight, GaugeMaxValue, EnableCharting, ChartInterval, ChartX, ChartY, Width, Height,
  PosX, PosY, TagWidth, TagHeight, TagBackgroundColor) VALUES
  (1, 1, 'V3', 'Float', '0.00', 1, 1, 'Progress Bar', 90, 60, 120, 30, 100, 0, 0, 0, 0, 250, 137, 100, 55, 90, 24, 16776960),
  (1, 2, 'V4', 'Float', '0.0', 1, 1, 'Compass', 150, 30, 90, 90, 100, 0, 0, 0, 0, 250, 137, 170, 100, 80, 24, 65280),
  (1, 3, 'V5', 'Float', '', 0, 1, 'Gauge Bar', 30, 90, 100, 60, 100, 1, 0, 10, 140, 150, 80, 0, 0, 121, 21, 16777215),
  (1, 4, 'V6', 'Float', '', 1, 1, 'Track Bar', 260, 20, 120, 30, 100, 0, 0, 0, 0, 250, 137, 300, 60, 70, 22, 8421504);
)"));
        for (int i = 1; i <= 6; ++i) variable(QStringLiteral("V%1").arg(i), QStringLiteral("0"));
        build();
        state.PanelReady = true;
        window->resize(420, 280);
        panel->setGeometry(0, 0, 420, 280);
        surface->resize(400, 260);
        window->show();
        settle();
    }

    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
    }

    // What the window shows: its backing store as the repaints left it.
    QImage shown() const
    {
        settle();
        return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }
    // The whole window painted anew.
    QImage fresh() const { return window->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    QRgb pixel(const QImage& image, QPoint onSurface) const { return image.pixel(surface->mapTo(window.get(), onSurface)); }

    void setAll(const char* const values[6])
    {
        for (int i = 0; i < 6; ++i) set(QStringLiteral("V%1").arg(i + 1), QString::fromLatin1(values[i]));
    }

    QWidget* label(int id) const { return widget<QWidget>(names::itemLabel(id)); }

    void TearDown() override
    {
        DashboardFixture::TearDown();
        RepaintBatch::oneByOneLimit = Default;
    }
    static inline const double Default = RepaintBatch::oneByOneLimit;
};

TEST_P(RepaintTest, EveryPassShowsWhatAFreshRenderingShows)
{
    ASSERT_EQ(host->bindings.size(), 10u) << "two labels and four items with their gauges, boxes and a chart";
    // Texts grow and shrink (the transparent label sizes itself over the
    // picture), gauges move both ways, the chart takes points.
    const char* rounds[][6] = {
        {"12345.5", "7", "40", "75", "20", "90"},
        {"3", "123456789", "95.5", "5", "80", "10"},
        {"-1", "0.25", "0", "50", "55", "45"},
        {"88888888888", "1", "60", "99", "0", "100"},
    };
    QImage before = shown();
    ASSERT_EQ(before, fresh()) << "the first paint";
    for (const auto& values : rounds) {
        SCOPED_TRACE(values[0]);
        setAll(values);
        pass();
        const QImage now = shown();
        EXPECT_NE(now, before) << "the pass changed what is seen";
        EXPECT_EQ(now, fresh());
        before = now;
    }
    for (QObject* o : surface->children()) {
        if (o->isWidgetType()) EXPECT_TRUE(static_cast<QWidget*>(o)->updatesEnabled()) << qPrintable(o->objectName());
    }
}

TEST_P(RepaintTest, StackingStaysAsRaisedAndLoweredThroughThePasses)
{
    QWidget* a = label(2);
    QWidget* b = label(3);
    ASSERT_TRUE(a && b);
    const QPoint overlap(275, 176); // in both, clear of their captions
    const QPoint transparentOverPicture(label(1)->geometry().right() - 1, label(1)->geometry().bottom() - 1);
    const char* values[][6] = {{"1", "2", "30", "40", "50", "60"}, {"222", "3", "70", "20", "10", "30"}};
    int round = 0;
    auto check = [&](QRgb expected, const char* what) {
        SCOPED_TRACE(what);
        setAll(values[round++ % 2]);
        pass();
        const QImage now = shown();
        EXPECT_EQ(now, fresh());
        EXPECT_EQ(pixel(now, overlap), expected);
        EXPECT_EQ(pixel(now, transparentOverPicture), Green) << "the picture shows through the transparent label";
    };
    check(Blue, "built: the later label in front");
    a->raise();
    check(Red, "raised");
    a->lower();
    check(Blue, "lowered");
    b->stackUnder(a);
    check(Red, "stacked under");
    b->raise();
    check(Blue, "raised again");
}

INSTANTIATE_TEST_SUITE_P(Ways, RepaintTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "AsOneRegion" : "OneByOne"; });

} // namespace
} // namespace qr::test
