// The item's indicator: the defaults of each kind and orientation, live
// apply, and the apply that builds the gauge with the dashboard's builder.
#include "editor/pages/ItemPage.h"

#include "common/RunState.h"
#include "dashboard/BuildContext.h"
#include "dashboard/ItemPass.h"
#include "dashboard/RuntimeNames.h"
#include "widgets/ColorField.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QTabWidget>

namespace qr {

namespace {

// Starting look of one gauge kind, as eGaugeOrientationChange puts it into the indicator fields.
// Colours are held in qint64 so that PanelColor (-1) stays apart from every colour value.
struct KindDefaults {
    int height, width;
    bool panelProgress; // progress colour = panel colour (else 0xFFFF00)
    qint64 background;  // -1: the panel colour
    qint64 fontColor;
    int fontSize;
};

// Background marker: it is replaced by panelBackgroundColor() where it is used, so the defaults
// follow the panel they are shown on.
constexpr qint64 PanelColor = -1;

// Only ProgressBar, TrackBar, CircleBar and GaugeBar change size with orientation. For example, a
// horizontal progress bar is 25 high and 210 wide, and a vertical one 110 high and 25 wide.
// GaugeKind::None falls out of the switch to a zero-size look.
KindDefaults defaultsOf(GaugeKind kind, bool horizontal)
{
    switch (kind) {
    case GaugeKind::ProgressBar: return {horizontal ? 25 : 110, horizontal ? 210 : 25, true, 0xF1DDDD, 0xFFFF00, 8};
    case GaugeKind::TrackBar: return {horizontal ? 35 : 110, horizontal ? 210 : 35, false, PanelColor, 0xF1DDDD, 1};
    case GaugeKind::CircleBar: return {horizontal ? 128 : 200, horizontal ? 128 : 200, false, PanelColor, 0xF1DDDD, 88};
    case GaugeKind::GaugeBar: return {horizontal ? 180 : 120, horizontal ? 180 : 120, false, PanelColor, 0xF1DDDD, 8};
    case GaugeKind::AnalogBar: return {108, 200, false, PanelColor, 0xF1DDDD, 8};
    case GaugeKind::Compass: return {180, 180, false, 0x00FFFF, 0xF1DDDD, 8};
    case GaugeKind::ToggleSwitch: return {128, 178, false, PanelColor, 0xF1DDDD, 8};
    case GaugeKind::None: break;
    }
    return {0, 0, false, PanelColor, 0, 0};
}

} // namespace

// Runs when the enable box, kind or orientation changes. It acts only with the indicator sub-page
// in front and the indicator enabled. It then overwrites size, colours, font and (for a compass)
// range with the kind's defaults, and asks for one live apply.
void ItemPage::eGaugeOrientationChange()
{
    if (SubPages->currentWidget() != PageIndicator || !eGaugeEnable->isChecked()) return;
    const GaugeKind kind = gaugeKindOf(eGaugeType->currentText());
    if (kind == GaugeKind::None) return;
    const KindDefaults d = defaultsOf(kind, eGaugeOrientation->currentText() == QLatin1String("Horizontal"));
    const qint64 panel = panelBackgroundColor();
    {
        // One apply for all the fields below, not one per field.
        QuietFields quiet(*this);
        eGaugeHeight->setValue(d.height);
        eGaugeWidth->setValue(d.width);
        // panelProgress picks the panel colour for the progress colour; every other kind gets
        // 0xFFFF00.
        eGaugeColor->setValue(d.panelProgress ? panel : 0xFFFF00);
        eGaugeBackColor->setValue(d.background == PanelColor ? panel : d.background);
        eGaugeFontColor->setValue(d.fontColor);
        eGaugeFontSize->setValue(d.fontSize);
        // A compass gets a range of 0 to 360; every other kind keeps the min and max already in
        // the fields.
        if (kind == GaugeKind::Compass) {
            eGaugeMin->setValue(0);
            eGaugeMax->setValue(360);
        }
    }
    // Called after the quiet block has closed, since liveApplyAllowed only passes while m_quiet is
    // zero.
    eGaugeColorChange();
}

// Live apply for the indicator fields: it goes through Button7Click, which picks applyIndicator
// because liveApplyAllowed demanded PageIndicator be in front.
void ItemPage::eGaugeColorChange()
{
    if (liveApplyAllowed(PageIndicator) && eGaugeEnable->isChecked()) Button7Click();
}

// Rebuilds the gauge from the page's fields, then writes the indicator columns, GaugeType
// included, to the row. Without a dashboard only the row is written. stored is the row as it was
// before this apply, and is read only to see whether the kind changed.
void ItemPage::applyIndicator(const QSqlRecord& stored)
{
    const QString name = names::gauge(m_currentId);
    if (PanelHost* host = context().dashboard) {
        ComponentList& list = *host->components;
        if (eGaugeEnable->isChecked()) {
            // Another kind replaces the old gauge.
            if (eGaugeType->currentText() != stored.value(QStringLiteral("GaugeType")).toString() &&
                gaugeKindOfWidget(list.find(name)) != GaugeKind::None)
                list.freeByName(name);
            const GaugeKind kind = gaugeKindOf(eGaugeType->currentText());
            if (kind != GaugeKind::None) {
                QObject* existing = list.find(name);
                // Only a widget of the same kind counts as an existing gauge to rebuild in place.
                auto* same = gaugeKindOfWidget(existing) == kind ? qobject_cast<QWidget*>(existing) : nullptr;
                const bool placed = same && same->parentWidget() == host->surface;
                // A gauge already on the surface is rebuilt at its content position minus the
                // scroll offset; otherwise it starts at (8, 8). For example, GaugeX 300 with a
                // horizontal scroll of 100 gives x 200.
                const QPoint at = placed ? QPoint(eGaugeX->value(), eGaugeY->value()) - scrollOffset() : QPoint(8, 8);
                ItemRow row = rowFromPage();
                row.GaugeX = at.x();
                row.GaugeY = at.y();
                BuildContext ctx(*host, context().state->CurrentPanelID);
                buildGauge(ctx, row);
                auto* built = list.findAs<QWidget>(name);
                // A gauge that was not on the surface goes into the page's preview strip, not
                // where the builder put it.
                if (!placed && built) {
                    moveToPreview(built, at);
                    // a progress bar with font size 0 lies behind the value widget
                    if (kind == GaugeKind::ProgressBar && row.GaugeFont.size == 0) built->lower();
                    else built->raise();
                }
            }
        } else if (gaugeKindOfWidget(list.find(name)) != GaugeKind::None) {
            // With the indicator disabled, a gauge of any kind under this item's name is freed.
            list.freeByName(name);
        }
    }
    updateItemRow(database(), m_currentId, indicatorColumns(true));
}

} // namespace qr
