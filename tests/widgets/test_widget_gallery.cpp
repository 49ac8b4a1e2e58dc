// Every control set up as a dashboard builds it, side by side on one panel,
// saved as artifacts/widgets.png for a look by eye.
#include "widgets/WidgetTestSupport.h"

#include <QDir>
#include <QPainter>
#include <gtest/gtest.h>

namespace qr::test {
namespace {

// Stored colours in the 0x00BBGGRR form, turned into QColor by fromTColor where a palette needs
// them.
constexpr qint64 Panel = 0x3A2E26;      // dark slate panel
constexpr qint64 Cyan = 0xFFFF00;       // the editor's default progress colour
constexpr qint64 Lavender = 0xF1DDDD;   // the editor's default font colour

// If this family is not installed, Qt substitutes its closest match, so the saved image can differ
// between machines.
QFont gaugeFont(int size, bool bold = false)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSize(size);
    f.setBold(bold);
    return f;
}

// Each control is made a child of panel, so the stack panel deletes every one of them when the
// test ends; the geometry is in panel coordinates.
template <class W>
W* place(QWidget* panel, int x, int y, int w, int h)
{
    auto* widget = new W(panel);
    widget->setGeometry(x, y, w, h);
    return widget;
}

// No pixel is checked here: the test fails only if the artifacts folder cannot be made or the
// image cannot be written.
TEST(WidgetGallery, AllControlsSideBySide)
{
    app();
    QWidget panel;
    panel.resize(1180, 470);
    // Window fills the panel once autoFillBackground is on; the text colour set here is inherited
    // by children that do not set their own.
    QPalette pal = panel.palette();
    pal.setColor(QPalette::Window, fromTColor(Panel));
    pal.setColor(QPalette::WindowText, fromTColor(Lavender));
    panel.setPalette(pal);
    panel.setAutoFillBackground(true);

    // Row 1: the seven gauge kinds with the builder's settings.
    auto* bar = place<ProgressBar>(&panel, 10, 20, 210, 25);
    bar->setColor(0x202020);
    bar->setStartColor(0x00B000);
    bar->setEndColor(0x0000E0);
    bar->setPosition(72);
    // The same bar stood upright, 25 wide and 110 tall, beside the first.
    auto* vbar = place<ProgressBar>(&panel, 230, 10, 25, 110);
    vbar->setOrientation(Qt::Vertical);
    vbar->setColor(0x202020);
    vbar->setStartColor(0xE0A000);
    vbar->setEndColor(Cyan);
    vbar->setPosition(55);
    // A third bar with smoothing turned off, placed under the first for comparison.
    auto* blocks = place<ProgressBar>(&panel, 10, 60, 210, 25);
    blocks->setSmooth(false);
    blocks->setColor(0x202020);
    blocks->setStartColor(0x00C0FF);
    blocks->setEndColor(0x0040FF);
    blocks->setPosition(40);

    auto* track = place<TrackBar>(&panel, 10, 95, 210, 35);
    // The track bar takes the panel colour so its body blends into the background and only gutter
    // and ticks stand out.
    track->setColor(Panel);
    track->setGutterColor(Lavender);
    track->setGutterWidth(4);
    track->setTickColor(Cyan);
    track->setPosition(30);
    auto* vtrack = place<TrackBar>(&panel, 265, 10, 35, 110);
    vtrack->setOrientation(Qt::Vertical);
    vtrack->setColor(Panel);
    vtrack->setGutterColor(Lavender);
    vtrack->setTickColor(Cyan);
    vtrack->setTickMarks(TrackBar::TicksBottomRight);
    vtrack->setPosition(80);

    auto* smooth = place<SmoothGauge>(&panel, 310, 10, 180, 180);
    smooth->setInnerCircleColor(Panel);
    // Both opacities at 0 leave scale, needle and text over the bare panel.
    smooth->setInnerCircleOpacity(0);
    smooth->setOuterRimOpacity(0);
    smooth->setDivisionColor(Cyan);
    smooth->setSubDivisionColor(Cyan);
    smooth->setNeedleColor(Cyan);
    smooth->setFontColor(Lavender);
    smooth->setFont(gaugeFont(8));
    smooth->setValue(63.5);
    // A second gauge whose arc runs from 180 to 360 instead of the default sweep.
    auto* half = place<SmoothGauge>(&panel, 500, 10, 120, 120);
    half->setArcStartAngle(180);
    half->setArcStopAngle(360);
    half->setCircleStartValue(180);
    half->setInnerCircleOpacity(0);
    half->setOuterRimOpacity(0);
    half->setDivisionColor(Cyan);
    half->setSubDivisionColor(Cyan);
    half->setNeedleColor(Cyan);
    half->setFontColor(Lavender);
    half->setFont(gaugeFont(7));
    half->setValue(35);

    auto* wheel = place<ProgressWheel>(&panel, 630, 10, 128, 128);
    wheel->setColor(Panel);
    wheel->setColorInner(Panel);
    wheel->setColorRemain(0x505050);
    wheel->setColorDoneMin(Cyan);
    wheel->setColorDoneMax(Cyan);
    wheel->setPosition(66);
    // A wheel with another start angle, progress model and gradient, with its text shown, next to
    // the plain wheel.
    auto* level = place<ProgressWheel>(&panel, 770, 10, 128, 128);
    level->setStartAngle(270);
    level->setProgressModel(1);
    level->setGradientMode(ProgressWheel::GradientAngle);
    level->setColor(Panel);
    level->setColorInner(Panel);
    level->setColorRemain(0x505050);
    level->setColorDoneMin(TColorNone);
    level->setColorDoneMax(0x00A0FF);
    level->setShowText(true);
    level->setPosition(45);

    auto* analog = place<AnalogGauge>(&panel, 910, 10, 200, 108);
    analog->setFaceColor(Panel);
    analog->setCenterColor(Cyan);
    analog->setCircleColor(Lavender);
    analog->setFontColor(Lavender);
    analog->setFont(gaugeFont(8));
    analog->setPosition(40);

    auto* compass = place<AngularMeter>(&panel, 10, 200, 180, 180);
    // A transparent meter set up over a 0 to 360 range, with grey bands.
    compass->setTransparent(true);
    compass->setAngle(180);
    compass->setAngleOffset(360);
    compass->setMaxValue(360);
    compass->setColor1(Grey);
    compass->setColor2(Grey);
    compass->setColor3(Grey);
    compass->setNeedleColor(Yellow);
    compass->setCenterDotColor(Cyan);
    compass->setTicksColor(Cyan);
    compass->setFontColor(Lavender);
    compass->setFont(gaugeFont(8));
    compass->setPosition(120);

    // Three switches 36 px apart: default, TopRight style, and the same style laid horizontally.
    auto* off = place<ToggleSwitch>(&panel, 200, 210, 26, 26);
    off->setColor(Panel);
    off->setBorderColor(Cyan);
    auto* on = place<ToggleSwitch>(&panel, 236, 210, 26, 26);
    on->setColor(Panel);
    on->setBorderColor(Cyan);
    on->setStyle(ToggleSwitch::TopRight);
    auto* hon = place<ToggleSwitch>(&panel, 272, 210, 26, 26);
    hon->setOrientation(Qt::Horizontal);
    hon->setColor(Panel);
    hon->setBorderColor(Cyan);
    hon->setStyle(ToggleSwitch::TopRight);

    auto* chart = place<StripChart>(&panel, 200, 250, 300, 130);
    chart->setColor(0x000000);
    chart->setGridColor(0x303030);
    chart->setGridSize(20);
    chart->setBaseColor(0x606060);
    chart->setBaseOffset(50);
    chart->setMinValue(-100);
    chart->setMaxValue(100);
    chart->setFrequency(2);
    chart->addChannel(0x00FF00);
    chart->addChannel(Yellow);
    // 200 samples per channel: channel 0 swings between -80 and 80, channel 1 between -60 and 20,
    // both inside the -100 to 100 range, so none are clamped.
    for (int i = 0; i < 200; ++i) {
        chart->addSample(0, int(std::lround(80 * std::sin(i / 12.0))));
        chart->addSample(1, int(std::lround(40 * std::cos(i / 7.0) - 20)));
    }

    // Row 2: the same kinds with faces, as an industrial panel would dress them.
    auto* dial = place<SmoothGauge>(&panel, 520, 200, 180, 180);
    dial->setInnerCircleColor(0xF4F4F4);
    dial->setGlossOpacity(120);
    dial->setOuterRimColor(0x404040);
    dial->setOuterRimWidth(8);
    dial->setArcColor(0x0000D0);
    dial->setArcWidth(5);
    dial->setDivisionColor(0x202020);
    dial->setSubDivisionColor(0x202020);
    dial->setNeedleColor(0x0000D0);
    dial->setNeedleCenterColor(0x303030);
    dial->setFontColor(0x202020);
    dial->setFont(gaugeFont(8));
    dial->setMaximumValue(10);
    dial->setDialText(QStringLiteral("bar"));
    dial->setDigitsVisible(true);
    dial->setDigitColor(0x202020);
    dial->setValue(6.4);

    auto* meter = place<AnalogGauge>(&panel, 710, 200, 200, 108);
    meter->setFaceColor(0xDCF0F8);
    meter->setFontColor(0x202020);
    meter->setCenterColor(0x0000C0);
    meter->setArrowWidth(2);
    meter->setFaceOptions(meter->faceOptions() | AnalogGauge::ShowCaption | AnalogGauge::ShowCircles);
    meter->setCircleColor(0x0000C0);
    meter->setCirclesRadius(2);
    meter->setCaption(QStringLiteral("kW"));
    meter->setFont(gaugeFont(8));
    // Scale 250 with position 160 puts the pointer part way along the face.
    meter->setScale(250);
    meter->setPosition(160);

    auto* gauge = place<AngularMeter>(&panel, 920, 200, 180, 180);
    gauge->setColor(0x202020);
    gauge->setAngle(270);
    gauge->setColor1(0x00B000);
    gauge->setColor2(0x00C0FF);
    gauge->setColor3(0x0000E0);
    gauge->setTicksColor(0xE0E0E0);
    gauge->setFontColor(0xE0E0E0);
    gauge->setNeedleColor(0x0000FF);
    gauge->setCenterDotColor(0xC0C0C0);
    gauge->setFont(gaugeFont(7));
    gauge->setMaxValue(120);
    gauge->setLabels(6);
    gauge->setCaption(QStringLiteral("rpm x10"));
    gauge->setPosition(84);

    auto* ticker = place<ScrollText>(&panel, 10, 400, 700, 22);
    ticker->setFont(gaugeFont(10));
    ticker->setText(QStringLiteral("Welcome to TALVO Quantrove for Industrial IoT"));
    // The ticker is advanced 80 steps before the snapshot so the text shows mid-scroll rather than
    // at its start.
    for (int i = 0; i < 80; ++i) ticker->advance();
    auto* label = place<ReflectionLabel>(&panel, 730, 390, 200, 50);
    label->setFont(gaugeFont(14, true));
    label->setText(QStringLiteral("Apply Chart"));

    // The panel renders itself and every child into the image; its auto-filled background covers
    // the whole image, so no fill is needed first.
    QImage img(panel.size(), QImage::Format_ARGB32);
    panel.render(&img);
    // QR_BINARY_DIR is a string literal joined at compile time; mkpath also succeeds when the
    // folder already exists.
    const QString dir = QStringLiteral(QR_BINARY_DIR "/artifacts");
    ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_TRUE(img.save(dir + QStringLiteral("/widgets.png")));
}

} // namespace
} // namespace qr::test
