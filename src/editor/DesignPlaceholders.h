#pragma once
// Design mode shows the panel's widgets as inert shapes: the choosing inputs
// (date pickers, combo boxes, list boxes) become plain value boxes and labels
// in their places, and each web view gives way to its picture file (or to
// nothing when it has none), so the layout can be dragged without a live
// control taking the mouse.
namespace qr {

class PanelHost;

// Works on the host's current panel. Expects DesignMode set on the host's
// state; SuppressEditorScroll is raised for the duration and put back.
void swapLiveInputsForPlaceholders(PanelHost& host);

} // namespace qr
