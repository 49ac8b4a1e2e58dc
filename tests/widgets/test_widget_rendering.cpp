// One painting check per control: the pixels that carry the value (the
// needle, the filled part, the thumb, the lever, the trace) are where the
// value says, at the minimum, the middle and the maximum.
#include "widgets/DialGeometry.h"
#include "widgets/WidgetTestSupport.h"

#include <QMouseEvent>
#include <QScreen>
#include <gtest/gtest.h>

namespace qr::test {
namespace {

int lightness(const QColor& c) { return (c.red() + c.green() + c.blue()) / 3; }

TEST(WidgetRendering, ProgressBarFillsFromTheMinimumEnd)
{
    app();
    ProgressBar bar;
    bar.resize(200, 20);
    bar.setColor(Black);
    bar.setStartColor(Red);
    bar.setEndColor(Blue);
    bar.setGradient(false);
    const QColor red(255, 0, 0), black(0, 0, 0);

    bar.setPosition(0);
    EXPECT_TRUE(near(renderOf(bar).pixelColor(2, 10), black));
    bar.setPosition(50);
    QImage img = renderOf(bar);
    EXPECT_TRUE(near(img.pixelColor(95, 10), red));
    EXPECT_TRUE(near(img.pixelColor(105, 10), black));
    bar.setPosition(100);
    EXPECT_TRUE(near(renderOf(bar).pixelColor(198, 10), red));

    // The gradient runs from the start colour at the minimum end to the end colour.
    bar.setGradient(true);
    img = renderOf(bar);
    EXPECT_TRUE(near(img.pixelColor(2, 10), red));
    EXPECT_TRUE(near(img.pixelColor(197, 10), QColor(0, 0, 255)));

    // Blocks of Step pixels with gaps when not smooth.
    bar.setGradient(false);
    bar.setSmooth(false);
    bar.setStep(10);
    img = renderOf(bar);
    EXPECT_TRUE(near(img.pixelColor(5, 10), red));
    EXPECT_TRUE(near(img.pixelColor(10, 10), black));

    // A reversed scale: the maximum position is its empty end.
    bar.setSmooth(true);
    bar.setMinValue(100);
    bar.setMaxValue(0);
    bar.setPosition(100);
    EXPECT_TRUE(near(renderOf(bar).pixelColor(100, 10), black));

    // Vertical bars fill from the bottom.
    ProgressBar v;
    v.resize(20, 100);
    v.setOrientation(Qt::Vertical);
    v.setColor(Black);
    v.setStartColor(Red);
    v.setGradient(false);
    v.setPosition(50);
    img = renderOf(v);
    EXPECT_TRUE(near(img.pixelColor(10, 95), red));
    EXPECT_TRUE(near(img.pixelColor(10, 10), black));
}

TEST(WidgetRendering, TrackBarThumbFollowsThePosition)
{
    app();
    TrackBar t;
    t.resize(210, 35);
    t.setColor(Black);
    t.setGutterColor(Blue);
    t.setTickColor(White);
    const int mid = 35 / 2;

    t.setPosition(0);
    const int atMin = t.thumbCentre();
    t.setPosition(100);
    const int atMax = t.thumbCentre();
    t.setPosition(50);
    const int atMid = t.thumbCentre();
    EXPECT_LT(atMin, 12);
    EXPECT_GT(atMax, 198);
    EXPECT_NEAR(atMid, (atMin + atMax) / 2, 1);

    QImage img = renderOf(t);
    EXPECT_GT(lightness(img.pixelColor(atMid + 2, mid)), 150);          // thumb body
    EXPECT_TRUE(near(img.pixelColor(atMax, mid), QColor(0, 0, 255)));  // bare gutter at the far end
    t.setPosition(100);
    img = renderOf(t);
    EXPECT_GT(lightness(img.pixelColor(atMax + 2, mid)), 150);
    EXPECT_TRUE(near(img.pixelColor(atMid, mid), QColor(0, 0, 255)));

    // Vertical: the minimum at the bottom.
    TrackBar v;
    v.resize(35, 110);
    v.setOrientation(Qt::Vertical);
    v.setColor(Black);
    v.setPosition(0);
    EXPECT_GT(v.thumbCentre(), 100);
    EXPECT_GT(lightness(renderOf(v).pixelColor(mid, v.thumbCentre() - 2)), 150);
    v.setPosition(100);
    EXPECT_LT(v.thumbCentre(), 10);
    EXPECT_GT(lightness(renderOf(v).pixelColor(mid, v.thumbCentre() - 2)), 150);
}

TEST(WidgetRendering, SmoothGaugeNeedlePointsAtTheValue)
{
    app();
    SmoothGauge g;
    g.resize(180, 180);
    g.setNeedleColor(Red);
    g.setDivisionColor(Grey);
    g.setSubDivisionColor(Grey);
    g.setInnerCircleOpacity(0);
    const QColor red(255, 0, 0);
    auto needleAt = [&](double angle) {
        return near(pixel(renderOf(g), polarPoint(g.dialCentre(), g.dialRadius() * 0.5, angle)), red, 60);
    };

    // Three-quarter dial, open at the bottom.
    const struct { double value, angle; } dial[] = {{0, 135}, {50, 270}, {100, 45}};
    for (auto [value, angle] : dial) {
        g.setValue(value);
        EXPECT_DOUBLE_EQ(g.needleAngle(), value == 100 ? 405 : angle);
        EXPECT_TRUE(needleAt(angle)) << value;
    }
    g.setValue(50);
    EXPECT_FALSE(needleAt(135));
    EXPECT_FALSE(needleAt(45));
    g.setValue(7.6);   // not rounded
    EXPECT_DOUBLE_EQ(g.value(), 7.6);

    // Upper half dial: minimum to the left, maximum to the right.
    g.setArcStartAngle(180);
    g.setArcStopAngle(360);
    g.setCircleStartValue(180);
    g.setValue(0);
    EXPECT_TRUE(needleAt(180));
    g.setValue(100);
    EXPECT_TRUE(needleAt(0));
    EXPECT_FALSE(needleAt(180));
}

TEST(WidgetRendering, ProgressWheelFillsFromItsStartAngle)
{
    app();
    ProgressWheel w;
    w.resize(128, 128);
    w.setInnerSize(88);
    w.setColorRemain(Grey);
    w.setColorDoneMin(Green);
    w.setColorDoneMax(Green);
    const QPointF c(64, 64);
    const double ringMid = 53.5; // (126 - 19) / 2 for a 19 pixel ring
    const QColor green(0, 255, 0), grey(128, 128, 128);
    auto at = [&](double screenAngle) { return pixel(renderOf(w), polarPoint(c, ringMid, screenAngle)); };

    // Model 0, start at three o'clock, clockwise.
    w.setPosition(25);
    EXPECT_TRUE(near(at(45), green));
    EXPECT_TRUE(near(at(-45), grey));
    EXPECT_TRUE(near(at(135), grey));
    w.setPosition(0);
    EXPECT_TRUE(near(at(45), grey));
    w.setPosition(100);
    EXPECT_TRUE(near(at(-45), green));

    // Model 1 from six o'clock: a level rising on both sides.
    w.setStartAngle(270);
    w.setProgressModel(1);
    w.setPosition(50);
    EXPECT_TRUE(near(at(90), green));
    EXPECT_TRUE(near(at(30), green));
    EXPECT_TRUE(near(at(150), green));
    EXPECT_TRUE(near(at(270), grey));
    EXPECT_TRUE(near(at(330), grey));

    // Angle gradient from "none" at the start to the full colour at the end.
    w.setStartAngle(0);
    w.setProgressModel(0);
    w.setGradientMode(ProgressWheel::GradientAngle);
    w.setColorDoneMin(TColorNone);
    w.setPosition(100);
    EXPECT_GT(lightness(at(8)), 200);                 // nearly see-through: the white below
    EXPECT_TRUE(near(at(350), green, 60));
}

TEST(WidgetRendering, AnalogGaugeNeedleSweepsTheScale)
{
    app();
    AnalogGauge g;
    g.resize(200, 108);
    g.setFaceColor(White);
    g.setFontColor(Black);
    g.setCenterColor(Red);
    g.setArrowWidth(3);
    g.setScale(100);
    const QColor red(255, 0, 0);
    auto needleAt = [&](double angle) {
        return near(pixel(renderOf(g), polarPoint(g.pivot(), g.scaleRadius() * 0.55, angle)), red, 60);
    };
    // 128 degrees symmetric about twelve o'clock.
    const struct { double position, angle; } cases[] = {{0, 206}, {50, 270}, {100, 334}};
    for (auto [position, angle] : cases) {
        g.setPosition(position);
        EXPECT_DOUBLE_EQ(g.needleAngle(), angle);
        EXPECT_TRUE(needleAt(angle)) << position;
    }
    EXPECT_FALSE(needleAt(206));
    // The scale fits the widget: the pivot lies low, the arc's top inside.
    EXPECT_GT(g.pivot().y(), 108 * 0.6);
    EXPECT_GT(g.pivot().y() - g.scaleRadius(), 0);
}

TEST(WidgetRendering, AngularMeterNeedleFollowsAngleAndOffset)
{
    app();
    AngularMeter m;
    m.resize(180, 180);
    m.setTransparent(true);
    m.setAngle(180);
    m.setAngleOffset(360);
    m.setMaxValue(360);
    m.setNeedleColor(Blue);
    m.setCenterDotColor(Black);
    const QColor blue(0, 0, 255);
    auto needleAt = [&](double angle) {
        return near(pixel(renderOf(m), polarPoint(m.centre(), m.tickRadius() * 0.5, angle)), blue, 60);
    };
    const struct { double position, angle; } cases[] = {{0, 180}, {180, 270}, {360, 0}};
    for (auto [position, angle] : cases) {
        m.setPosition(position);
        EXPECT_TRUE(needleAt(angle)) << position;
    }
    EXPECT_FALSE(needleAt(180));
    // An offset of 90 turns the scale a quarter clockwise.
    m.setAngleOffset(90);
    EXPECT_TRUE(needleAt(90));
}

TEST(WidgetRendering, ToggleSwitchLeverShowsTheStyle)
{
    app();
    ToggleSwitch s;
    s.resize(26, 26);
    s.setColor(Grey);
    auto body = [&](QPointF k) { return lightness(pixel(renderOf(s), k + QPointF(1.5, 1.5))) > 180; };
    auto slot = [&](QPointF k) { return lightness(pixel(renderOf(s), k)) < 70; };

    s.setOrientation(Qt::Vertical);
    s.setStyle(ToggleSwitch::BottomLeft);
    const QPointF down = s.knobCentre();
    s.setStyle(ToggleSwitch::TopRight);
    const QPointF up = s.knobCentre();
    EXPECT_GT(down.y(), 13);
    EXPECT_LT(up.y(), 13);
    EXPECT_TRUE(body(up));
    EXPECT_TRUE(slot(down));
    s.setStyle(ToggleSwitch::BottomLeft);
    EXPECT_TRUE(body(down));
    EXPECT_TRUE(slot(up));

    s.setOrientation(Qt::Horizontal);
    const QPointF left = s.knobCentre();
    s.setStyle(ToggleSwitch::TopRight);
    const QPointF right = s.knobCentre();
    EXPECT_LT(left.x(), 13);
    EXPECT_GT(right.x(), 13);
    EXPECT_TRUE(body(right));
    EXPECT_TRUE(slot(left));
}

// A 100 x 51 chart on black with no grid or base line and one red channel,
// so a pixel's colour tells where the trace runs.
void plainChart(StripChart& s)
{
    s.resize(100, 51);
    s.setColor(Black);
    s.setGridLineWidth(0);
    s.setBaseColor(TColorNone);
    s.addChannel(Red);
}

TEST(WidgetRendering, StripChartDrawsTheNewestSampleAtTheRightEdge)
{
    app();
    StripChart s;
    plainChart(s);
    s.addChannel(Green);
    const QColor red(255, 0, 0), green(0, 255, 0);
    s.addSample(0, 0);
    s.addSample(0, 100);
    s.addSample(1, 50);
    QImage img = renderOf(s);
    EXPECT_TRUE(near(img.pixelColor(99, 0), red));     // newest: maximum, top row
    EXPECT_TRUE(near(img.pixelColor(98, 50), red));    // before it: minimum, bottom row
    EXPECT_TRUE(near(img.pixelColor(99, 25), green));  // the other channel's own buffer
    EXPECT_TRUE(near(img.pixelColor(50, 25), QColor(0, 0, 0)));

    // Frequency spaces the samples; new ones scroll the trace left.
    s.setFrequency(10);
    s.addSample(0, 100);
    img = renderOf(s);
    EXPECT_TRUE(near(img.pixelColor(99, 0), red));
    EXPECT_TRUE(near(img.pixelColor(89, 0), red));
    EXPECT_TRUE(near(img.pixelColor(79, 50), red));
}

TEST(WidgetRendering, StripChartStartPointIsNotDrawnOnceRealSamplesFollow)
{
    app();
    StripChart s;
    plainChart(s);
    s.setFrequency(10);
    const QColor red(255, 0, 0), black(0, 0, 0);
    // alone, the start point is what the chart shows
    s.addStartPoint(0, 0);
    EXPECT_TRUE(near(renderOf(s).pixelColor(99, 50), red));
    // a first value at the middle: no line climbs from the bottom to it
    s.addSample(0, 50);
    s.addSample(0, 50);
    QImage img = renderOf(s);
    EXPECT_TRUE(near(img.pixelColor(99, 25), red));
    EXPECT_TRUE(near(img.pixelColor(89, 25), red));
    for (int y = 27; y <= 50; ++y)
        for (int x = 75; x < 100; ++x) ASSERT_TRUE(near(img.pixelColor(x, y), black)) << x << "," << y;
    // it stays a sample like any other (counted, read back)
    EXPECT_EQ(s.sampleCount(0), 3);
    EXPECT_EQ(s.sample(0, 0), 0);
    // a real 0 is drawn as any value is
    s.addSample(0, 0);
    EXPECT_TRUE(near(renderOf(s).pixelColor(99, 50), red));
}

TEST(WidgetRendering, StripChartCoversWhatIsUnderItOnlyWithASolidBackground)
{
    app();
    QWidget window;
    window.resize(120, 70);
    QPalette pal = window.palette();
    pal.setColor(QPalette::Window, QColor(0, 0, 255));
    window.setPalette(pal);
    window.setAutoFillBackground(true);
    auto* s = new StripChart(&window);
    s->setGeometry(10, 10, 100, 51);
    plainChart(*s);
    window.show();
    // What the window shows after its repaints (a chart that claimed to
    // cover what is under it without doing so would leave old pixels there).
    auto shown = [&window] {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        return window.screen()->grabWindow(window.winId()).toImage();
    };
    const QPoint inside(60, 30); // clear of the trace and any line
    EXPECT_TRUE(near(shown().pixelColor(inside), QColor(0, 0, 0)));
    // without a background the window shows through; with one again it is covered
    s->setColor(TColorNone);
    EXPECT_TRUE(near(shown().pixelColor(inside), QColor(0, 0, 255)));
    s->setColor(Red);
    EXPECT_TRUE(near(shown().pixelColor(inside), QColor(255, 0, 0)));
}

TEST(WidgetRendering, ScrollTextMovesLeftAndComesBackFromTheRight)
{
    app();
    ScrollText t;
    t.resize(200, 20);
    t.setStep(10);
    t.setText(QStringLiteral("Welcome to TALVO Quantrove for Industrial IoT"));
    EXPECT_EQ(t.offset(), 200);
    t.advance();
    EXPECT_EQ(t.offset(), 190);
    t.setText(QStringLiteral("Welcome to TALVO Quantrove for Industrial IoT")); // same text: undisturbed
    EXPECT_EQ(t.offset(), 190);
    int steps = 0;
    while (t.offset() > 0) t.advance(), ++steps;
    QImage img = renderOf(t);
    int dark = 0;
    for (int x = 0; x < 60; ++x)
        for (int y = 0; y < 20; ++y) dark += lightness(img.pixelColor(x, y)) < 128;
    EXPECT_GT(dark, 10);
    for (int i = 0; i < 200 && t.offset() <= 0; ++i) t.advance();
    EXPECT_EQ(t.offset(), 200); // left at the left edge, enters again on the right

    EXPECT_FALSE(t.active());
    t.start();
    EXPECT_TRUE(t.active());
    t.stop();
    EXPECT_FALSE(t.active());
}

TEST(WidgetRendering, ReflectionLabelMirrorsItsCaptionAndClicks)
{
    app();
    ReflectionLabel l(QStringLiteral("APPLY"));
    QFont f = l.font();
    f.setPointSize(16);
    f.setBold(true);
    l.setFont(f);
    l.resize(l.sizeHint());
    const QImage img = renderOf(l);
    const int band = std::min(l.height() / 2, l.fontMetrics().height() + 2);
    int darkestTop = 255, darkestBottom = 255;
    for (int y = 0; y < l.height(); ++y)
        for (int x = 0; x < l.width(); ++x) (y < band ? darkestTop : darkestBottom) = std::min(y < band ? darkestTop : darkestBottom, lightness(img.pixelColor(x, y)));
    EXPECT_LT(darkestTop, 60);
    EXPECT_LT(darkestBottom, 245);          // a reflection is there
    EXPECT_GT(darkestBottom, darkestTop + 40); // and fainter

    int clicks = 0;
    QObject::connect(&l, &ReflectionLabel::clicked, [&] { ++clicks; });
    const QPointF inside(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, inside, l.mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, inside, l.mapToGlobal(inside), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&l, &press);
    QApplication::sendEvent(&l, &release);
    EXPECT_EQ(clicks, 1);
}

} // namespace
} // namespace qr::test
