#pragma once
// The editor's side panel follows the layout drags on the dashboard: a drag
// brings the page of the widget's kind to the front, and a drop shows the
// moved widget's row, with its new place, on that page.
namespace qr {

class EditorSidePanel;
class PanelHost;

void followLayoutDrags(EditorSidePanel& panel, PanelHost& host);

} // namespace qr
