#pragma once
// The dashboard build: the configuration rows of the host's current panel
// become run-time widgets on its surface, and WidgetBindings ties them to
// their variables. The order of the passes fixes the creation order and so
// the component indexes.
namespace qr {

class PanelHost;

// Builds the panel state->CurrentPanelID on the host. The caller has freed
// the previous panel's widgets (or the dashboard is empty). Throws
// EDatabaseError when a table cannot be read.
void RebuildDashboard(PanelHost& host);

// Fills each record's component indexes from the widgets of the host's
// component list whose parent is the surface.
void ComponentIndexPass(PanelHost& host);

// Looks up each record's variable by name in CurrentValues and keeps its
// index in ValueIndex (left as it is when the variable has no entry).
void BindWidgetValueIndexes(PanelHost& host);

} // namespace qr
