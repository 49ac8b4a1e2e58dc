#pragma once
// Replacing the panel on screen while the program keeps running, and the
// teardown the editor and the restart use. Both work through the PanelHost;
// the registry, the acquisition timers and the links are never touched.
#include <QString>
#include <functional>

namespace qr {

class PanelHost;

// Shows the panel panelId in place of the panel on screen. The target is
// looked up before anything is torn down: a panel that does not exist changes
// nothing (switchHooks.panelMissing is told). Any failure during the switch
// puts the previous panel back as far as it can, restores PanelBusy, the
// refresh and the event engine and uncovers the screen, then tells
// switchHooks.switchFailed (or `failed`, when given, in its place) with a
// text that names the panel and the cause (panelName, when the caller knows
// it, names the panel should even its first read fail). The busy cursor is
// gone before the failure is told. The caller stores the tick count in
// RenderDuration and clears PanelReady first. True when the panel is shown.
bool GantiPanel(PanelHost& host, int panelId, const std::function<void(const QString& text)>& failed = {},
                const QString& panelName = {});

// Whole screen: the side menu closed and the screen covered by the snapshot;
// nothing freed. Otherwise (the editor is open): the shown panel's REST poll
// timers stopped and freed, the snapshot taken and every run-time widget of
// the dashboard freed, for the caller to rebuild.
void ReCleanDashboard(PanelHost& host, bool wholeScreen);

// Frees every run-time widget on the dashboard surface (last to first); the
// top bar stays. The bindings go with them.
void SweepDashboard(PanelHost& host);

} // namespace qr
