#include "popup/PopUpOpen.h"

#include "common/RunState.h"

#include <QApplication>
#include <QSqlDatabase>
#include <memory>

namespace qr {

TForm18* openPopUpPanel(const PopUpServices& services, const PopUpOpening& opening)
{
    const PopUpRequestGeometry& g = opening.place;
    if (!popUpPanelExists(QSqlDatabase::database(services.connectionName, false), g.IDPanel)) return nullptr;
    if (services.state) services.state->NextPopUpPanel = g.IDPanel;
    auto window = std::make_unique<TForm18>(services, opening.preview);
    TForm18& f = *window;
    f.LayoutPreview = opening.preview;
    f.FreeWhenClosed = !opening.modal;
    f.PopUpPanelID = g.IDPanel;
    f.previewWriteBack = opening.writeBack;
    f.resize(g.PanelWidth, g.PanelHeight);
    if (g.centred()) {
        if (services.mainWindow)
            f.move(services.mainWindow->geometry().center() - QPoint(f.width() / 2, f.height() / 2));
    } else {
        f.move(g.PanelLeft, g.PanelTop);
    }

    if (!opening.modal) {
        // The opener does not wait. While a modal window runs, a window
        // shown beside it would take no input, so it goes on top of it.
        f.setModal(false);
        if (QApplication::activeModalWidget()) f.setWindowModality(Qt::ApplicationModal);
        f.show();
        return window.release();
    }
    f.setModal(true);
    if (services.runModal) services.runModal(f);
    else f.exec();
    return nullptr;
}

void closePopUps()
{
    for (TForm18* f : TForm18::openWindows()) {
        if (!f->isVisible()) continue;
        f->close();
        // A modal window is freed by its opener once its loop has ended.
    }
}

} // namespace qr
