/*
 * Handles the main window's own input. The clock panel click and the Hide Menu button only set a
 * request flag in the run state. The dashboard click closes the side menu directly, the top-bar
 * handlers move or maximise the window through Qt, and the wheel handler scrolls the dashboard
 * panel. The editor counts as open exactly when the notebook has EditorNotebookWidth.
 */
#include "shell/WindowHandlers.h"

#include "shell/MainWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QWindow>

namespace qr {

bool editorOpen(const MainWindow& w) { return w.notebookWidth() == EditorNotebookWidth; }

void closeSideNotebook(MainWindow& w)
{
    // The host panel takes the colour selected in the editor's picker; the
    // dashboard keeps its panel's colour and is repainted where the menu was.
    w.colourPanel2();
    w.DashboardPanel->update();
    w.setNotebook(QStringLiteral("Blank"), 0);
}

void DashboardPanelClick(MainWindow& w)
{
    // Acts only while the notebook is open on its Menu page; otherwise the click changes nothing.
    if (w.notebookWidth() == 0 || w.notebookPage() != QLatin1String("Menu")) return;
    closeSideNotebook(w);
    w.PanelMenu->show();
}

void PanelTimeClick(MainWindow& w)
{
    if (editorOpen(w)) return;
    w.state.requests.InfoBoxRequest = true;
}

void bsSkinButton5Click(MainWindow& w) { w.state.requests.MenuToggleRequest = true; }

void MinimizeIconClick(MainWindow& w) { w.showMinimized(); }

bool TopBarMouseDown(MainWindow& w, Qt::MouseButton button)
{
    if (button != Qt::LeftButton) return false;
    // A grab held by another widget is released first so that the system move gets the mouse.
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
    QWindow* window = w.windowHandle();
    // False when the window has no native handle or the platform refuses the move.
    return window && window->startSystemMove();
}

void TopBarDblClick(MainWindow& w)
{
    const bool shown = w.isVisible();
    // Qt hides a widget whose flags change, so the visibility is read beforehand and restored at
    // the end.
    if (!(w.windowFlags() & Qt::FramelessWindowHint)) w.setWindowFlags(w.windowFlags() | Qt::FramelessWindowHint);
    if (QScreen* screen = w.screen() ? w.screen() : QGuiApplication::primaryScreen()) w.setGeometry(screen->availableGeometry());
    w.setWindowState(Qt::WindowMaximized);
    if (shown) w.show();
}

bool FormMouseWheel(MainWindow& w, QPoint globalPos, bool down)
{
    const RunState& st = w.state;
    if (st.PanelBusy == 0 || !st.RuntimeHalted || w.notebookWidth() == 0) return false;
    const QPoint p = w.mapFromGlobal(globalPos);
    const QRect r = w.DashboardPanel->geometry();
    // The comparisons are strict: with left 0 and width 100, only x from 1 to 99 counts as inside.
    if (!(r.left() < p.x() && p.x() < r.left() + r.width() && r.top() < p.y() && p.y() < r.top() + r.height())) return false;
    w.DashboardPanel->verticalScrollBar()->triggerAction(down ? QAbstractSlider::SliderSingleStepAdd
                                                              : QAbstractSlider::SliderSingleStepSub);
    return true;
}

} // namespace qr
