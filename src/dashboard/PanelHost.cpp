#include "dashboard/PanelHost.h"

namespace qr {

PanelHost* PanelHost::of(const QObject* window)
{
    return window ? window->findChild<PanelHost*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace qr
