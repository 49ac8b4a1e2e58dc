#include "dashboard/RebuildDashboard.h"

#include "common/AppException.h"
#include "common/RunState.h"
#include "dashboard/BuildContext.h"
#include "dashboard/ItemPass.h"
#include "dashboard/LabelPass.h"
#include "dashboard/PicturePass.h"
#include "platform/AlarmBanner.h"
#include "registry/VariableRegistry.h"

#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

namespace qr {

namespace {

bool panelExists(const QSqlDatabase& db, int panelId)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT PanelID FROM TagPanel WHERE PanelID = :p"));
    q.bindValue(QStringLiteral(":p"), panelId);
    if (!q.exec()) throw databaseError(q.lastError().text());
    return q.next();
}

} // namespace

void RebuildDashboard(PanelHost& host)
{
    const int panelId = host.panelId();
    BuildContext ctx(host, panelId);

    if (host.banner) host.banner->clearForBuild();
    host.rest.clear();
    host.loggedFailures.clear(); // the records are new
    if (!panelExists(ctx.db, panelId)) {
        host.bindings.clear();
        host.PanelItemCount = host.PanelLabelCount = host.PanelImageCount = 0;
        return;
    }

    // A pop-up window makes its REST clients after its labels and its web
    // views before the binding; the main window makes the clients first and
    // the web views last, and none while it is being designed.
    const bool popUp = host.isPopUp();
    if (!popUp && host.passes.restClients) host.passes.restClients(host);

    PicturePass(ctx);

    std::vector<ItemRow> items = readItemRows(ctx.db, panelId);
    ItemPass(ctx, items);
    LabelPass(ctx);

    if (popUp && host.passes.restClients) host.passes.restClients(host);
    if (host.passes.restResults) host.passes.restResults(host);
    if (popUp && host.passes.webViews) host.passes.webViews(host);

    ComponentIndexPass(host);

    if (host.surface) host.surface->update();
    const bool designMode = host.state && host.state->DesignMode;
    if (!popUp && !designMode && host.passes.webViews) host.passes.webViews(host);
}

void ComponentIndexPass(PanelHost& host)
{
    ComponentList& list = *host.components;
    // Lower-case name -> indexes (ascending) of the surface's widgets.
    QHash<QString, std::vector<int>> byName;
    byName.reserve(list.count());
    for (int i = 0; i < list.count(); ++i) {
        auto* w = qobject_cast<QWidget*>(list.at(i));
        if (w && w->parentWidget() == host.surface) byName[w->objectName().toLower()].push_back(i);
    }

    std::vector<int> candidates;
    for (WidgetBinding& r : host.bindings) {
        const QString id = QString::number(r.ItemID);
        const QString chart = QStringLiteral("chartdata") + id;
        const QString output = QStringLiteral("itemtagdata") + id;
        const QString gauge = QStringLiteral("gauge") + id;
        const QString label = r.isLabelRecord() ? QStringLiteral("itemtaglabel") + QString::number(r.GaugeComponent) : QString();
        const QString named = r.GaugeType.toLower();

        // Only components named like one of the tests can match; visit them
        // in list order so that, as in a walk over the whole list, the last
        // match of a field wins.
        candidates.clear();
        for (const QString* n : {&chart, &output, &gauge, &label, &named}) {
            if (n->isEmpty()) continue;
            const auto found = byName.constFind(*n);
            if (found != byName.cend()) candidates.insert(candidates.end(), found->begin(), found->end());
        }
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

        for (int i : candidates) {
            QObject* c = list.at(i);
            const QString name = c->objectName().toLower();
            if (name == chart) r.ChartComponent = i;
            else if (name == output) r.OutputComponent = i;
            else if (name == gauge) r.GaugeComponent = i;
            else if (!label.isEmpty() && name == label && (qobject_cast<QLabel*>(c) || qobject_cast<QListWidget*>(c)))
                r.OutputComponent = i;
            else if (name == named) r.ChartComponent = i;
        }
    }
}

void BindWidgetValueIndexes(PanelHost& host)
{
    if (!host.registry) return;
    for (WidgetBinding& r : host.bindings) {
        const int i = host.registry->indexOf(r.Notes);
        if (i >= 0) r.ValueIndex = i;
    }
}

} // namespace qr
