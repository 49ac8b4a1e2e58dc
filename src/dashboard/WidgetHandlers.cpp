/*
 * Maps a drag kind to its start-drag or end-drag handler slot, so the builder can hang the right
 * pair on any drag source without a switch of its own. Both lookups return a reference, either to
 * a member slot that lives as long as this WidgetHandlers or to a function-local empty handler.
 * Callers should test the handler before calling it, since calling an empty std::function throws.
 */
#include "dashboard/WidgetHandlers.h"

namespace qr {

const WidgetHandlers::DragHandler& WidgetHandlers::startDrag(DragKind kind) const
{
    // One empty handler shared by every call; because it is static, the reference returned for it
    // never dangles.
    static const DragHandler none;
    switch (kind) {
    case DragKind::ProgressBar: return ProgressBar1StartDrag;
    case DragKind::TrackBar: return bsSkinSlider1StartDrag;
    case DragKind::SmoothGauge: return AdvSmoothGauge1StartDrag;
    case DragKind::AnalogGauge: return AnalogGaugeStartDrag;
    case DragKind::Compass: return AngularMeterStartDrag;
    case DragKind::ToggleSwitch: return VrSwitch1StartDrag;
    case DragKind::RadioItem: return RadioButton1StartDrag;
    case DragKind::ValueBox: return eSlaveIDStartDrag;
    case DragKind::StripChart: return VrScope1StartDrag;
    case DragKind::Label: return Label71StartDrag;
    case DragKind::Picture: return Image1StartDrag;
    // REST grids and charts, like None, fall through to the empty handler.
    case DragKind::RestGrid:
    case DragKind::RestChart:
    case DragKind::None: break;
    }
    return none;
}

const WidgetHandlers::DragHandler& WidgetHandlers::endDrag(DragKind kind) const
{
    static const DragHandler none;
    switch (kind) {
    case DragKind::ProgressBar: return ProgressBar1EndDrag;
    case DragKind::TrackBar: return bsSkinSlider1EndDrag;
    case DragKind::SmoothGauge: return AdvSmoothGauge1EndDrag;
    case DragKind::AnalogGauge: return AnalogGaugeEndDrag;
    case DragKind::Compass: return AngularMeterEndDrag;
    case DragKind::ToggleSwitch: return VrSwitch1EndDrag;
    case DragKind::RadioItem: return RadioButton1EndDrag;
    case DragKind::ValueBox: return eSlaveIDEndDrag;
    case DragKind::StripChart: return VrScope1EndDrag;
    case DragKind::Label: return Label71EndDrag;
    case DragKind::Picture: return Image1EndDrag;
    case DragKind::RestGrid:
    case DragKind::RestChart:
    case DragKind::None: break;
    }
    return none;
}

} // namespace qr
