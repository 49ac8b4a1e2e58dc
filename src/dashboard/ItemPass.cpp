/*
 * Turns each TagItem row into up to three widgets: a gauge, a value output and a strip chart.
 * Before each widget is built, its own WidgetBinding is appended to the host's bindings, in row
 * order. itemRecord clips the row's texts into a record and lets derive fill the rest. The chart
 * record goes to buildStripChart as a reference to the vector's last element, so nothing may be
 * appended between that push and the call.
 */
#include "dashboard/ItemPass.h"

#include "dashboard/BuildContext.h"

namespace qr {

WidgetBinding itemRecord(const ItemRow& row)
{
    WidgetBinding r;
    r.ItemID = row.ID;
    r.Notes = row.Notes.left(WidgetBinding::NotesLength);
    r.ChartComponent = row.TopicID;
    r.DataType = row.DataType.left(WidgetBinding::DataTypeLength);
    r.DataDisplay = row.DataDisplay.left(WidgetBinding::TextLength);
    r.Scaling = row.Scaling.trimmed().left(WidgetBinding::TextLength);
    r.EnableOutput = row.EnableOutput;
    r.TagDataFormat = row.TagDataFormat.left(WidgetBinding::TextLength);
    r.EnableCharting = row.EnableCharting;
    r.EnableGauge = row.EnableGauge;
    r.GaugeType = row.GaugeType.left(WidgetBinding::TextLength);
    r.ColorOrChannel = row.TagFont.color;
    r.BackgroundColor = row.TagBackgroundColor;
    r.ChartInterval = row.ChartInterval;
    r.derive();
    return r;
}

void ItemPass(BuildContext& ctx, std::vector<ItemRow>& rows)
{
    PanelHost& host = ctx.host;
    host.PanelItemCount = int(rows.size());
    host.bindings.clear();
    // Two records per row are reserved, but a row with all three kinds enabled makes three, so the
    // vector can still grow.
    host.bindings.reserve(rows.size() * 2);
    for (size_t i = 0; i < rows.size(); ++i) {
        const ItemRow& row = rows[i];
        if (row.EnableGauge) {
            host.bindings.push_back(itemRecord(row));
            buildGauge(ctx, row);
        }
        if (row.EnableOutput) {
            host.bindings.push_back(itemRecord(row));
            buildValueOutput(ctx, row);
        }
        if (row.EnableCharting) {
            WidgetBinding r = itemRecord(row);
            // A chart record carries the chart's name in GaugeType and, when the name is set, the
            // chart number as its channel; derive runs again because those fields changed after
            // itemRecord.
            r.GaugeType = row.ChartName.left(WidgetBinding::TextLength);
            r.ColorOrChannel = row.ChartName.isEmpty() ? row.TagFont.color : row.ChartNumber;
            r.derive();
            host.bindings.push_back(r);
            buildStripChart(ctx, rows, i, host.bindings.back());
        }
    }
}

} // namespace qr
