#include "editor/clone/PanelClone.h"

#include "common/FlagScope.h"
#include "dashboard/RebuildDashboard.h"
#include "editor/EditorContext.h"
#include "editor/clone/CloneRows.h"
#include "platform/Dialogs.h"

namespace qr {

bool cloneFromOtherPanel(EditorContext& context, const std::function<int()>& choosePanel)
{
    Dialogs& dialogs = context.boxes();
    const int panelId = context.currentPanel();
    const QSqlDatabase db = context.database();
    if (!clone::panelIsEmpty(db, panelId)) {
        dialogs.message(BoxKind::Information, QLatin1String(NotEmptyPanelText));
        return false;
    }
    const int chosen = choosePanel ? choosePanel() : 0;
    if (chosen == 0) return false;
    // SuppressEditorScroll from the panel list's OK to the end, on every way out
    const FlagScope suppress(context.suppressScrollFlag(), true, false);
    if (chosen == panelId) return false;
    if (!clone::copyPanelRows(db, panelId, chosen)) return false;
    if (context.rebuildDashboard) context.rebuildDashboard();
    // The copied bindings find their variables' values again.
    if (context.dashboard) BindWidgetValueIndexes(*context.dashboard);
    if (context.reloadPages) context.reloadPages();
    return true;
}

} // namespace qr
