#pragma once
// The main window's own handlers: the side menu's closing, the clock panel,
// the minimise icon, the top bar and the mouse wheel. Most only raise a
// deferred request that the main tick serves.
#include <QPoint>
#include <Qt>

namespace qr {

class MainWindow;

constexpr int SideMenuWidth = 84;
constexpr int EditorNotebookWidth = 352;

bool editorOpen(const MainWindow& window);

// Closes the side menu: the left notebook to page "Blank" at width 0, the
// dashboard repainted in its background colour.
void closeSideNotebook(MainWindow& window);

// A click on the dashboard background closes an open side menu and brings
// back the bottom bar's "Open Menu" panel.
void DashboardPanelClick(MainWindow& window);
// A click on the clock panel or its label asks for the panel information
// window, except while the editor is open.
void PanelTimeClick(MainWindow& window);
// "Hide Menu": the main tick closes the side menu.
void bsSkinButton5Click(MainWindow& window);
void MinimizeIconClick(MainWindow& window);
// A button pressed on the top bar: the left button lets the window follow the
// mouse. True when the platform moves the window itself.
bool TopBarMouseDown(MainWindow& window, Qt::MouseButton button);
// A double click on the top bar fills the work area.
void TopBarDblClick(MainWindow& window);
// The wheel scrolls the dashboard one line, only while the editor is open and
// the mouse is inside the dashboard. True when it scrolled.
bool FormMouseWheel(MainWindow& window, QPoint globalPos, bool down);

} // namespace qr
