#pragma once
// The editor's design grid on a dashboard: while the ShowGrid property of the
// host's panel is True the surface shows grey dots every 8 pixels under its
// widgets. The editor switches it on; the restart and a whole-screen teardown
// switch it off.
namespace qr {

class PanelHost;

void setShowGrid(PanelHost& host, bool on);
bool showGrid(const PanelHost& host);

} // namespace qr
