// The strip chart of an item: its own scope "ChartData" + ID, or one channel
// of the scope named by its ChartName, shared by every item with that name.
#include "common/AppException.h"
#include "dashboard/BuildContext.h"
#include "dashboard/DragSource.h"
#include "dashboard/ItemPass.h"
#include "dashboard/RuntimeNames.h"
#include "widgets/StripChart.h"

#include <QSqlError>
#include <QSqlQuery>

namespace qr {

namespace {

// The chart's members of the panel in the order of their old channel
// numbers get the numbers 0, 1, 2, ...; the rows in memory follow.
void renumberChart(BuildContext& ctx, std::vector<ItemRow>& rows, const QString& chartName)
{
    QSqlQuery q(ctx.db);
    q.prepare(QStringLiteral("SELECT ID FROM TagItem WHERE PanelID = :p AND EnableCharting <> 0 "
                             "AND ChartName <> '' AND caseless(ChartName) = caseless(:name) ORDER BY ChartNumber, ID"));
    q.bindValue(QStringLiteral(":p"), ctx.panelId);
    q.bindValue(QStringLiteral(":name"), chartName);
    if (!q.exec()) throw databaseError(q.lastError().text());
    std::vector<int> ids;
    while (q.next()) ids.push_back(q.value(0).toInt());
    QSqlQuery update(ctx.db);
    update.prepare(QStringLiteral("UPDATE TagItem SET ChartNumber = :n WHERE ID = :id"));
    for (size_t n = 0; n < ids.size(); ++n) {
        update.bindValue(QStringLiteral(":n"), int(n));
        update.bindValue(QStringLiteral(":id"), ids[n]);
        if (!update.exec()) throw databaseError(update.lastError().text());
        for (ItemRow& r : rows)
            if (r.ID == ids[n]) r.ChartNumber = int(n);
    }
}

} // namespace

void styleStripChart(BuildContext& ctx, StripChart* scope, const ItemRow& row)
{
    // (StripChart's own resize() is about its buffers: size it as a widget.)
    static_cast<QWidget*>(scope)->setGeometry(row.ChartX, row.ChartY, qMax(0, row.Width), qMax(0, row.Height));
    scope->setColor(row.ChartColor);
    scope->setBaseColor(row.BaseColor);
    scope->setBaseOffset(row.BaseValue);
    scope->setBufferSize(StripChart::DefaultBufferSize);
    scope->setFrequency(1);
    scope->setMinValue(row.MinValue);
    scope->setMaxValue(row.MaxValue);
    scope->setGridColor(row.GridColor);
    scope->setGridLineWidth(row.GridLineWidth);
    scope->setGridSize(row.GridSize);
    DragSource::of(ctx.host).attach(scope, DragKind::StripChart);
}

void buildStripChart(BuildContext& ctx, std::vector<ItemRow>& rows, size_t i, WidgetBinding& record)
{
    const ItemRow& row = rows[i];
    // A chart name that cannot name a component (or names another kind of
    // component) gives the item its own scope.
    QString name = names::stripChart(row.ID, row.ChartName);
    bool named = !row.ChartName.isEmpty();
    if (named) {
        QObject* existing = ctx.components().find(name);
        if (!names::isValidComponentName(name) || (existing && !qobject_cast<StripChart*>(existing))) {
            name = names::chartData(row.ID);
            named = false;
        }
    }
    auto* scope = ctx.components().findAs<StripChart>(name);
    const bool existed = scope != nullptr;
    if (!scope) scope = ctx.reuseOrCreate<StripChart>(name, row.ID);
    ComponentList::setTag(scope, row.ID);

    styleStripChart(ctx, scope, row);
    scope->raise();
    scope->addChannel();

    int channel = 0;
    if (named && existed) {
        channel = row.ChartNumber;
    } else if (named && row.ChartNumber >= 1) {
        renumberChart(ctx, rows, row.ChartName);
        // The record was made from the old number; it must sample the
        // channel this item draws on, not another member's.
        record.ColorOrChannel = rows[i].ChartNumber;
        channel = 0;
    }
    if (!named) record.GaugeType.clear(); // an own scope samples channel 0
    scope->setChannelColor(channel, row.LineColor);

    if (ctx.host.passes.chartPrefill) ctx.host.passes.chartPrefill(ctx.host, scope, channel, rows[i]);
    else scope->addStartPoint(channel, 0); // the start of a chart without history
    scope->setActive(false);
}

} // namespace qr
