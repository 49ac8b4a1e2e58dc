#pragma once
// The panel's widgets are placed by position on the surface, which the scroll
// box around it (DashboardPanel) sizes to its own area: a widget past that
// area's edge would lie out of reach. In the editor the surface is kept at
// least as large as the area its widgets cover, so the scroll box shows its
// bars and every widget can be reached with the mouse, also on a screen
// smaller than the panel; switched off, the surface is the scroll box's size
// again (the run time shows no bars).
namespace qr {

class PanelHost;

void setSurfaceReachesWidgets(PanelHost& host, bool on);

} // namespace qr
