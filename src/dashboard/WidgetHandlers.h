#pragma once
// The handlers the builder hangs on the widgets it makes. Their run-time and
// design branches belong to the editor, the clicks and the inputs; until those
// are plugged in every slot is empty and a press on a widget does nothing.
// Handlers are named as the window's handlers they stand for.
#include <QPoint>
#include <functional>

class QComboBox;
class QDateTimeEdit;
class QListWidget;
class QMouseEvent;
class QWidget;

namespace qr {

// Which pair of start-drag / end-drag handlers a drag source uses.
enum class DragKind {
    None,
    ProgressBar,  // progress bar, circle bar: ProgressBar1StartDrag / ProgressBar1EndDrag
    TrackBar,     // bsSkinSlider1StartDrag / bsSkinSlider1EndDrag
    SmoothGauge,  // AdvSmoothGauge1StartDrag / AdvSmoothGauge1EndDrag (manual drag mode)
    AnalogGauge,  // AnalogGaugeStartDrag / AnalogGaugeEndDrag
    Compass,      // AngularMeterStartDrag / AngularMeterEndDrag
    ToggleSwitch, // VrSwitch1StartDrag / VrSwitch1EndDrag
    RadioItem,    // RadioButton1StartDrag / RadioButton1EndDrag
    ValueBox,     // eSlaveIDStartDrag / eSlaveIDEndDrag
    StripChart,   // VrScope1StartDrag / VrScope1EndDrag
    Label,        // Label71StartDrag / Label71EndDrag
    Picture,      // Image1StartDrag / Image1EndDrag
    // REST grids and charts are never dragged: they are moved and resized by
    // their own mouse handlers (JSGridMouse..., JSChartMouse...).
    RestGrid,
    RestChart,
};

struct WidgetHandlers {
    using DragHandler = std::function<void(QWidget* sender)>;

    DragHandler ProgressBar1StartDrag, ProgressBar1EndDrag;
    DragHandler bsSkinSlider1StartDrag, bsSkinSlider1EndDrag;
    DragHandler AdvSmoothGauge1StartDrag, AdvSmoothGauge1EndDrag;
    DragHandler AnalogGaugeStartDrag, AnalogGaugeEndDrag;
    DragHandler AngularMeterStartDrag, AngularMeterEndDrag;
    DragHandler VrSwitch1StartDrag, VrSwitch1EndDrag;
    DragHandler RadioButton1StartDrag, RadioButton1EndDrag;
    DragHandler eSlaveIDStartDrag, eSlaveIDEndDrag;
    DragHandler VrScope1StartDrag, VrScope1EndDrag;
    DragHandler Label71StartDrag, Label71EndDrag;
    DragHandler Image1StartDrag, Image1EndDrag;

    // The smooth gauge's mouse-down: starts a layout drag only while the
    // editor's side panel is shown.
    std::function<void(QWidget* sender, QMouseEvent* event)> AdvSmoothGauge1MouseDown;
    // The REST grids' and charts' mouse handlers (editor layout; they do
    // nothing while the editor is closed).
    using MouseHandler = std::function<void(QWidget* sender, QMouseEvent* event)>;
    MouseHandler JSGridMouseDown, JSGridMouseMove, JSGridMouseUp;
    MouseHandler JSChartMouseDown, JSChartMouseMove, JSChartMouseUp;

    // Drops onto the dashboard (editor layout).
    std::function<void(QWidget* target, QWidget* source, const QPoint& at)> ImagePanelDragDrop;

    // The widgets' context menu PopupMenu1 (value boxes, radio items, switches,
    // labels, pictures).
    std::function<void(QWidget* sender, const QPoint& globalPos)> PopupMenu1Popup;
    // The choosing inputs.
    std::function<void(QComboBox* sender)> dbcChange;
    std::function<void(QListWidget* sender)> lboxChange;
    std::function<void(QDateTimeEdit* sender)> DateTimePickerEx1Change;

    const DragHandler& startDrag(DragKind kind) const;
    const DragHandler& endDrag(DragKind kind) const;
};

} // namespace qr
