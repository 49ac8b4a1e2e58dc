// The gauge of an item: one of seven kinds chosen by GaugeType, named
// "Gauge" + ID, reused when a gauge of that kind already has the name.
#include "common/TColor.h"
#include "dashboard/BuildContext.h"
#include "dashboard/DragSource.h"
#include "dashboard/ItemPass.h"
#include "dashboard/RuntimeNames.h"
#include "dashboard/WidgetLook.h"
#include "widgets/AnalogGauge.h"
#include "widgets/AngularMeter.h"
#include "widgets/ProgressBar.h"
#include "widgets/ProgressWheel.h"
#include "widgets/SmoothGauge.h"
#include "widgets/ToggleSwitch.h"
#include "widgets/TrackBar.h"

namespace qr {

namespace {

// Windows' clGray.
constexpr qint64 Gray = 0x808080;

// Any row that horizontal() rejects gets a vertical gauge.
Qt::Orientation orientationOf(const ItemRow& row) { return row.horizontal() ? Qt::Horizontal : Qt::Vertical; }

// What every gauge gets: parent, left and top, Tag, drag handlers.
void placeGauge(BuildContext& ctx, QWidget* g, const ItemRow& row, int width, int height, DragKind drag)
{
    // Negative sizes become 0: a GaugeWidth of -5 gives a zero-wide gauge at GaugeX, GaugeY.
    g->setGeometry(row.GaugeX, row.GaugeY, qMax(0, width), qMax(0, height));
    // Attaching again to a reused gauge only updates its drag kind.
    DragSource::of(ctx.host).attach(g, drag);
}

void buildProgressBar(BuildContext& ctx, const ItemRow& row, const QString& name)
{
    // A ProgressBar already under the name is kept and reconfigured; a widget of another class
    // there is freed first, so a changed GaugeType replaces it.
    auto* g = ctx.reuseOrCreate<ProgressBar>(name, row.ID);
    g->setOrientation(orientationOf(row));
    g->setGradient(true);
    g->setBevelVisible(false);
    g->setMinValue(row.GaugeMinValue);
    g->setMaxValue(row.GaugeMaxValue);
    // The font's strike-out flag turns smoothing off; it is the only use of that flag for this
    // kind.
    g->setSmooth(!row.GaugeFont.strikeOut);
    g->setStep(10);
    placeGauge(ctx, g, row, row.GaugeWidth, row.GaugeHeight, DragKind::ProgressBar);
    // Every build resets the position to 0, also on a reused bar.
    g->setPosition(0);
    g->setColor(row.GaugeBackGround);
    g->setStartColor(row.GaugeColor);
    g->setEndColor(row.GaugeFont.color);
    // A nonzero font size brings the bar to the front; a size of 0 sends it to the back.
    if (row.GaugeFont.size != 0) {
        g->raise();
        return;
    }
    // Behind every other widget, but above the background pictures.
    g->lower();
    // Lowering each background picture after the bar puts them all beneath it; the highest ID,
    // lowered last, ends up at the very bottom. The ID list may throw a database error on its
    // first use in a build.
    for (int id : ctx.backgroundPictureIds())
        if (auto* picture = qobject_cast<QWidget*>(ctx.components().find(names::image(id)))) picture->lower();
}

void buildTrackBar(BuildContext& ctx, const ItemRow& row, const QString& name)
{
    auto* g = ctx.reuseOrCreate<TrackBar>(name, row.ID);
    g->setOrientation(orientationOf(row));
    g->setMinValue(row.GaugeMinValue);
    g->setMaxValue(row.GaugeMaxValue);
    g->setFrequency(10);
    placeGauge(ctx, g, row, row.GaugeWidth, row.GaugeHeight, DragKind::TrackBar);
    g->setPosition(0);
    g->setGutterColor(row.GaugeFont.color);
    // A negative font size gives no gutter width: -3 becomes 0.
    g->setGutterWidth(qMax(0, row.GaugeFont.size));
    const FontColumns& f = row.GaugeFont;
    // The first set flag decides: strike-out beats underline, which beats italic, so underline
    // with italic gives bottom-right ticks and no flag gives both sides.
    g->setTickMarks(f.strikeOut   ? TrackBar::TicksNone
                    : f.underline ? TrackBar::TicksBottomRight
                    : f.italic    ? TrackBar::TicksTopLeft
                                  : TrackBar::TicksBoth);
    g->setTickColor(row.GaugeColor);
    g->setColor(row.GaugeBackGround);
    g->setFocusPolicy(Qt::NoFocus);
    g->raise();
}

void buildSmoothGauge(BuildContext& ctx, const ItemRow& row, const QString& name)
{
    auto* g = ctx.reuseOrCreate<SmoothGauge>(name, row.ID);
    g->setArcColor(TColorNone);
    g->setArcOpacity(0);
    // A horizontal row sweeps the arc from 135 to 405 degrees, 270 in all, over a full 0 to 360
    // circle; any other row gets the half circle 180 to 360.
    if (row.horizontal()) {
        g->setCircleStartValue(0);
        g->setCircleEndValue(360);
        g->setArcStartAngle(135);
        g->setArcStopAngle(405);
    } else {
        g->setCircleStartValue(180);
        g->setCircleEndValue(360);
        g->setArcStartAngle(180);
        g->setArcStopAngle(360);
    }
    g->setArcWidth(0);
    g->setDialText(QString());
    g->setDigitsVisible(false);
    g->setDigitBackgroundColor(TColorNone);
    g->setDigitBackgroundOpacity(0);
    g->setDigitColor(TColorNone);
    g->setInnerCircleColor(row.GaugeBackGround);
    g->setInnerCircleOpacity(0);
    g->setGlossOpacity(0);
    g->setDivisionColor(row.GaugeColor);
    g->setDivisions(10);
    g->setDivisionWidth(2);
    g->setSubDivisions(5);
    g->setSubDivisionWidth(1);
    g->setSubDivisionColor(row.GaugeColor);
    g->setNeedleColor(row.GaugeColor);
    g->setNeedleCenterColor(TColorNone);
    g->setNeedleCenterOpacity(0);
    g->setOuterRimColor(TColorNone);
    g->setOuterRimOpacity(0);
    g->setOuterRimWidth(0);
    g->setMinimumValue(row.GaugeMinValue);
    g->setMaximumValue(row.GaugeMaxValue);
    placeGauge(ctx, g, row, row.GaugeWidth, row.GaugeHeight, DragKind::SmoothGauge);
    applyFont(g, row.GaugeFont);
    g->setFontColor(row.GaugeFont.color);
    // The value, like the other kinds' positions, starts at 0 on each build.
    g->setValue(0);
    g->setFocusPolicy(Qt::NoFocus);
    // Sent to the back, unlike the track bar, analog gauge, meter and switch, which are raised.
    g->lower();
}

void buildProgressWheel(BuildContext& ctx, const ItemRow& row, const QString& name)
{
    auto* g = ctx.reuseOrCreate<ProgressWheel>(name, row.ID);
    // Kept hidden while its properties change and shown again at the end of this function.
    g->hide();
    g->setShowText(false);
    // Strike-out means an angle gradient whose start colour is none; without it both ends of the
    // done part get GaugeColor.
    g->setGradientMode(row.GaugeFont.strikeOut ? ProgressWheel::GradientAngle : ProgressWheel::GradientNone);
    g->setMinValue(row.GaugeMinValue);
    g->setMaxValue(row.GaugeMaxValue);
    // The wheel shares the ProgressBar drag kind, so it runs the progress bar's drag handlers.
    placeGauge(ctx, g, row, row.GaugeWidth, row.GaugeHeight, DragKind::ProgressBar);
    g->setInnerSize(qMax(0, row.GaugeFont.size));
    g->setColor(row.GaugeBackGround);
    g->setColorInner(row.GaugeBackGround);
    g->setColorRemain(row.GaugeFont.color);
    g->setColorDoneMin(row.GaugeFont.strikeOut ? TColorNone : qint64(row.GaugeColor));
    g->setColorDoneMax(row.GaugeColor);
    g->setPosition(0);
    // Exact, case-sensitive text: a GaugeOrientation of vertical in lower case gives start angle 0
    // and model 0.
    const bool vertical = row.GaugeOrientation == QLatin1String("Vertical");
    g->setStartAngle(vertical ? 270 : 0);
    g->setProgressModel(vertical ? 1 : 0);
    g->lower();
    g->show();
}

void buildAnalogGauge(BuildContext& ctx, const ItemRow& row, const QString& name)
{
    auto* g = ctx.reuseOrCreate<AnalogGauge>(name, row.ID);
    g->setAngle(128);
    g->setArrowWidth(1);
    g->setCaption(QString());
    g->setCenterColor(row.GaugeColor);
    g->setCenterRadius(8);
    g->setCircleColor(row.GaugeFont.color);
    g->setCirclesRadius(1);
    g->unsetCursor();
    g->setFaceColor(row.GaugeBackGround);
    g->setFaceOptions(AnalogGauge::ShowMainTicks | AnalogGauge::ShowSubTicks | AnalogGauge::ShowValues |
                      AnalogGauge::ShowCenter | AnalogGauge::ShowFrame | AnalogGauge::Show3D);
    applyFont(g, row.GaugeFont);
    g->setFontColor(row.GaugeFont.color);
    // Only the maximum sets the scale; GaugeMinValue is not read for this kind.
    g->setScale(row.GaugeMaxValue);
    g->setMainTickLength(15);
    g->setSubTickLength(8);
    g->setMargin(0);
    g->setMainTicks(6);
    g->setPosition(0);
    placeGauge(ctx, g, row, row.GaugeWidth, row.GaugeHeight, DragKind::AnalogGauge);
    g->raise();
    g->update();
}

void buildAngularMeter(BuildContext& ctx, const ItemRow& row, const QString& name)
{
    auto* g = ctx.reuseOrCreate<AngularMeter>(name, row.ID);
    g->hide();
    placeGauge(ctx, g, row, row.GaugeWidth, row.GaugeHeight, DragKind::Compass);
    g->setPosition(0);
    g->setAngle(180);
    g->setAngleOffset(360);
    g->setCaption(QString());
    g->setCaptionOffsetX(0);
    g->setCaptionOffsetY(0);
    g->setCenterDotColor(row.GaugeColor);
    g->setCenterDotWidth(8);
    // 0x808080 in TColor order is red, green and blue 128 each.
    g->setColor(Gray);
    g->setColor1(Gray);
    g->setColor2(Gray);
    g->setColor3(Gray);
    g->setDecimals(0);
    // The meter always starts at 0, whatever GaugeMinValue holds.
    g->setMinValue(0);
    g->setMaxValue(row.GaugeMaxValue);
    g->setNeedleBaseWidth(12);
    g->setNeedleColor(row.GaugeBackGround);
    g->setNeedleLength(-1);
    g->setNeedleRadius(-1);
    g->setSpacing(36);
    g->setTicks(60);
    g->setTicksColor(row.GaugeColor);
    g->setTicksEnlarge(5);
    g->setTicksMax(12);
    g->setTicksMin(2);
    g->setLabels(12);
    g->setLabelsOffset(24);
    g->setTransparent(true);
    applyFont(g, row.GaugeFont);
    g->setFontColor(row.GaugeFont.color);
    g->unsetCursor();
    g->raise();
    g->show();
}

void buildToggleSwitch(BuildContext& ctx, const ItemRow& row, const QString& name)
{
    auto* g = ctx.reuseOrCreate<ToggleSwitch>(name, row.ID);
    g->setOrientation(orientationOf(row));
    g->setBevelVisible(false);
    g->setColor(row.GaugeBackGround);
    g->setBorderColor(row.GaugeColor);
    // A fixed 26 by 26, whatever GaugeWidth and GaugeHeight say.
    placeGauge(ctx, g, row, 26, 26, DragKind::ToggleSwitch);
    g->setStyle(ToggleSwitch::BottomLeft);
    g->setFocusPolicy(Qt::NoFocus);
    g->raise();
    // Of the seven builders here, only the switch's attaches the PopupMenu1 context menu.
    DragSource::of(ctx.host).attachPopupMenu(g);
    // The hand cursor marks only a writable switch.
    if (row.ReadOnly) g->unsetCursor();
    else g->setCursor(Qt::PointingHandCursor);
}

} // namespace

// The kind of an existing widget, found by class in this order; any other object, null included,
// gives None.
GaugeKind gaugeKindOfWidget(const QObject* obj)
{
    if (qobject_cast<const ProgressBar*>(obj)) return GaugeKind::ProgressBar;
    if (qobject_cast<const TrackBar*>(obj)) return GaugeKind::TrackBar;
    if (qobject_cast<const ProgressWheel*>(obj)) return GaugeKind::CircleBar;
    if (qobject_cast<const SmoothGauge*>(obj)) return GaugeKind::GaugeBar;
    if (qobject_cast<const AnalogGauge*>(obj)) return GaugeKind::AnalogBar;
    if (qobject_cast<const AngularMeter*>(obj)) return GaugeKind::Compass;
    if (qobject_cast<const ToggleSwitch*>(obj)) return GaugeKind::ToggleSwitch;
    return GaugeKind::None;
}

void buildGauge(BuildContext& ctx, const ItemRow& row)
{
    // Every kind gets the same name, which lets reuseOrCreate find a gauge of another kind and
    // replace it.
    const QString name = names::gauge(row.ID);
    // None builds nothing and leaves any widget already under the name in place.
    switch (gaugeKindOf(row.GaugeType)) {
    case GaugeKind::ProgressBar: buildProgressBar(ctx, row, name); break;
    case GaugeKind::TrackBar: buildTrackBar(ctx, row, name); break;
    case GaugeKind::GaugeBar: buildSmoothGauge(ctx, row, name); break;
    case GaugeKind::CircleBar: buildProgressWheel(ctx, row, name); break;
    case GaugeKind::AnalogBar: buildAnalogGauge(ctx, row, name); break;
    case GaugeKind::Compass: buildAngularMeter(ctx, row, name); break;
    case GaugeKind::ToggleSwitch: buildToggleSwitch(ctx, row, name); break;
    case GaugeKind::None: break; // the record stays, with no gauge
    }
}

} // namespace qr
