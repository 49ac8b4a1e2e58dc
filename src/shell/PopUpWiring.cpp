#include "shell/PopUpWiring.h"

#include "dashboard/ChartPrefill.h"
#include "dashboard/ItemRow.h"
#include "actions/popup/PopUpEvents.h"
#include "dashboard/PanelHost.h"
#include "editor/EditorContext.h"
#include "links/rest/RestGrids.h"
#include "platform/AlarmBanner.h"
#include "popup/PopUpOpen.h"
#include "shell/ActionWiring.h"
#include "shell/OperatorInputs.h"
#include "shell/Shell.h"
#include "shell/VariableWiring.h"
#include "shell/ViewerWiring.h"
#include "shell/WindowHandlers.h"

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

namespace qr {

PopUpServices popUpServices(Shell& s)
{
    MainWindow& w = *s.main;
    PopUpServices p;
    p.connectionName = DashboardConnection;
    p.registry = &w.registry;
    p.state = &w.state;
    p.writes = s.writePaths.get();
    p.mainWindow = &w;
    p.mainHost = PanelHost::of(&w);
    p.readOnly = [&w] { return w.TagInitFlags_.EditModbus; };
    p.confirmWrites = [&w] { return w.TagInitFlags_.EnableEvent; };
    p.lockPanel = [&w] { return w.TagInitFlags_.LockPanel; };
    p.editorOpen = [&w] { return editorOpen(w); };
    p.login = [&s] { return linkLogin(s); };
    p.openDataLog = [&w] { openDataLogViewer(w); };
    p.quit = [&w] { w.quitCommand(); };
    p.saveDefaultValue = [&s](const QString& name, const QString& value) { postDefaultValue(s, name, value); };
    p.bannerLine = [&w](const QString& line) { w.PanAlarm->showLinkError(line); };
    p.dashboardScroll = [&w] {
        return QPoint(w.DashboardPanel->horizontalScrollBar()->value(), w.DashboardPanel->verticalScrollBar()->value());
    };
    p.installPasses = [&w](PanelHost& host, TForm18&) {
        // A pop-up asks the history whenever variables are logged; a chart
        // the history cannot fill stays empty and the banner says so.
        installChartPrefill(host, w.History, PrefillGate::Logged, [&w](const ItemRow& row) {
            w.PanAlarm->showLinkError(QStringLiteral("Strip chart of item %1 shows no history: the history server "
                                                     "cannot be read")
                                          .arg(row.ID));
        });
    };
    // The window's own events share the main window's write paths, event
    // sound and notice; a "CLOSE" action closes the window after its pass.
    p.startEvents = [&s, &w](TForm18& window) {
        const SharedEventParts shared = sharedEventParts(w);
        QPointer<TForm18> self(&window);
        PopUpEvents::install(window.host(), window.PopUpPanelID,
                             PopUpEventsSetup{s.writePaths.get(), shared.eventSound, shared.noticeMarker, shared.rowWrites, shared.throttles,
                                              [self] {
                                                  if (self) self->close();
                                              }});
    };
    // The main window has no closing mark of its own: its grids' panel-busy
    // mark also rises on every panel switch, which must not stop a pop-up's.
    p.startRest = [](TForm18& window) {
        rest::RestGrids::installOnPopUp(window.host(), window.PopUpPanelID, nullptr);
    };
    p.showRest = [](TForm18& window) { rest::RestGrids::showOnPreview(window.host(), window.PopUpPanelID); };
    p.stopEvents = [](TForm18& window) {
        PopUpEvents::uninstall(window.host());
        rest::RestGrids::uninstallFromPopUp(window.host());
    };
    return p;
}

void openPopUpWindow(Shell& s, const PopUpRequestGeometry& g, bool modal)
{
    openPopUpPanel(popUpServices(s), PopUpOpening{g, modal, false, {}});
}

void previewPopUpWindow(Shell& s, const PopUpRequestGeometry& g, std::function<void(const PreviewPlace&)> writeBack)
{
    openPopUpPanel(popUpServices(s), PopUpOpening{g, true, true, std::move(writeBack)});
}

void wirePopUpPreview(Shell& s, EditorContext& c)
{
    // The window hands back its place in dashboard coordinates; the editor's
    // page takes the screen rectangle it was closed at.
    c.previewPopUp = [&s, &c](int panelId, int width, int height, int left, int top) {
        if (!s.services.PreviewPopUp) return;
        MainWindow& w = *s.main;
        s.services.PreviewPopUp(PopUpRequestGeometry{panelId, height, width, left, top}, [&c, &w](const PreviewPlace& p) {
            if (!c.previewClosed) return;
            const QPoint scroll(w.DashboardPanel->horizontalScrollBar()->value(), w.DashboardPanel->verticalScrollBar()->value());
            c.previewClosed(QRect(p.PanelLeft - scroll.x() + TForm18::EditorShift, p.PanelTop - scroll.y(), p.PanelWidth,
                                  p.PanelHeight));
        });
    };
}

void wirePopUps(Shell& s)
{
    s.services.ClosePopUps = [] { closePopUps(); };
    s.services.PreviewPopUp = [&s](const PopUpRequestGeometry& g, std::function<void(const PreviewPlace&)> writeBack) {
        previewPopUpWindow(s, g, std::move(writeBack));
    };
}

} // namespace qr
