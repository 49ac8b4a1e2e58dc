/*
 * Tells which panel a host shows and finds the host that serves a window.
 */
#include "dashboard/PanelHost.h"

#include "common/RunState.h"

namespace qr {

int PanelHost::panelId() const
{
    if (isPopUp()) return shownPanelId;
    return state ? state->CurrentPanelID : 0;
}

PanelHost* PanelHost::of(const QObject* window)
{
    // Only a direct PanelHost child counts; a null window gives none.
    return window ? window->findChild<PanelHost*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace qr
