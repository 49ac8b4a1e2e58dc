/*
 * Opens the data log viewer on the main window's history server. It passes the window's history,
 * alarm banner, program folder and configuration connection to the viewer host, and ties the
 * viewer to the View Log button.
 */
#include "shell/ViewerWiring.h"

#include "history/viewers/TForm14.h"
#include "platform/ExceptionGuard.h"
#include "shell/Shell.h"

#include <QPushButton>

namespace qr {

TForm14* openDataLogViewer(MainWindow& w)
{
    ViewerHost host;
    host.history = &w.History;
    host.banner = w.PanAlarm;
    host.programFolder = w.state.ProgramFolder;
    host.configConnection = DashboardConnection;
    // over the dashboard area: the dashboard and the side panel
    if (w.DashboardSurface) {
        const QRect d = w.DashboardSurface->geometry();
        // The area starts at the window's top-left corner on screen, spans the whole window width
        // and takes the surface's height.
        host.area = QRect(w.mapToGlobal(QPoint(0, 0)), QSize(w.width(), d.height()));
    }
    return TForm14::open(host, &w);
}

void wireViewers(Shell& shell)
{
    MainWindow& w = *shell.main;
    QObject::connect(w.fcShapeBtn1, &QPushButton::clicked, &w, [&w] { guarded([&w] { openDataLogViewer(w); }); });
}

} // namespace qr
