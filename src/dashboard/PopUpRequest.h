#pragma once
// A pop-up panel and the place its configuration row designs for it: the
// right click asks the main tick to open it, a pop-up link opens it at once.
class QSqlDatabase;

namespace qr {

struct PopUpRequestGeometry {
    int IDPanel = 0;
    int PanelHeight = 0;
    int PanelWidth = 0;
    int PanelLeft = 0;
    int PanelTop = 0;
    // Both 0: the window is centred on the main window.
    bool centred() const { return PanelLeft == 0 && PanelTop == 0; }
};

// A link or an event action may name a pop-up panel that was deleted since:
// the operator is told, nothing opens and everything else runs on.
void popUpPanelMissing(int panelId);
// True when the panel exists (or cannot be looked up: the window's own
// build reports that); otherwise popUpPanelMissing and false.
bool popUpPanelExists(const QSqlDatabase& db, int panelId);

} // namespace qr
