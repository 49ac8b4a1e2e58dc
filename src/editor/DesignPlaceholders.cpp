#include "editor/DesignPlaceholders.h"

#include "common/FlagScope.h"
#include "common/RunState.h"
#include "dashboard/BuildContext.h"
#include "dashboard/ItemPass.h"
#include "dashboard/ItemRow.h"
#include "dashboard/LabelPass.h"
#include "dashboard/PanelHost.h"
#include "dashboard/PicturePass.h"
#include "dashboard/RebuildDashboard.h"
#include "dashboard/RuntimeNames.h"
#include "platform/ComponentList.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QListWidget>
#include <QSqlQuery>
#include <algorithm>

namespace qr {

namespace {

std::vector<int> webViewIds(const QSqlDatabase& db, int panelId)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT ID FROM TagImages WHERE PanelID = ? AND instr(ImageNotes, '://') > 0 ORDER BY ID"));
    q.addBindValue(panelId);
    std::vector<int> ids;
    if (q.exec())
        while (q.next()) ids.push_back(q.value(0).toInt());
    return ids;
}

std::vector<int> labelIds(const QSqlDatabase& db, int panelId)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT ID FROM TagLabel WHERE PanelID = ? ORDER BY ID"));
    q.addBindValue(panelId);
    std::vector<int> ids;
    if (q.exec())
        while (q.next()) ids.push_back(q.value(0).toInt());
    return ids;
}

} // namespace

void swapLiveInputsForPlaceholders(PanelHost& host)
{
    if (!host.state || !host.components) return;
    RunState& st = *host.state;
    // With SuppressEditorScroll the builder makes value boxes and plain
    // labels where the run time has choosing inputs.
    const FlagScope suppress(st.SuppressEditorScroll, true);
    BuildContext ctx(host, st.CurrentPanelID);
    ComponentList& list = *host.components;

    // Web views: gone; the picture pass places the row's picture file, if
    // any, because the editor is open.
    const std::vector<int> webViews = webViewIds(ctx.db, ctx.panelId);
    for (int id : webViews) list.freeAllByName(names::webBrowser(id));
    if (!webViews.empty()) PicturePass(ctx);

    // Date pickers and combo boxes: value boxes in their places.
    bool changed = !webViews.empty();
    for (const ItemRow& row : readItemRows(ctx.db, ctx.panelId)) {
        QObject* w = list.find(names::itemData(row.ID));
        if (!qobject_cast<QDateTimeEdit*>(w) && !qobject_cast<QComboBox*>(w)) continue;
        list.freeAllByName(names::itemData(row.ID));
        buildValueOutput(ctx, row);
        changed = true;
    }

    // List boxes: the label pass again makes plain labels of every row; its
    // label records replace the ones of the first build.
    bool listBoxes = false;
    for (int id : labelIds(ctx.db, ctx.panelId))
        if (qobject_cast<QListWidget*>(list.find(names::itemLabel(id)))) {
            list.freeAllByName(names::itemLabel(id));
            listBoxes = true;
        }
    if (listBoxes) {
        auto& b = host.bindings;
        b.erase(std::remove_if(b.begin(), b.end(), [](const WidgetBinding& r) { return r.ItemID == 0; }), b.end());
        LabelPass(ctx);
        changed = true;
    }
    if (changed) ComponentIndexPass(host);
}

} // namespace qr
