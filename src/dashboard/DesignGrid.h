#pragma once
// The editor's design grid on a dashboard: while the ShowGrid property of the
// host's panel is True the surface shows grey dots every 8 pixels under its
// widgets. The editor switches it on; the restart and a whole-screen teardown
// switch it off.
class QPainter;
class QRect;

namespace qr {

class PanelHost;

// The dots of the area: every point whose coordinates are multiples of 8, in
// the grey 128,128,128.
void paintDesignGrid(QPainter& p, const QRect& area);

void setShowGrid(PanelHost& host, bool on);
bool showGrid(const PanelHost& host);

} // namespace qr
