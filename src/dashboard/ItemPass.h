#pragma once
// The item pass of a dashboard build: for every TagItem row of the panel a
// gauge, a value output and a strip chart, each with its binding record.
#include "dashboard/ItemRow.h"
#include "dashboard/WidgetBinding.h"

#include <vector>

class QObject;

namespace qr {

class BuildContext;
class StripChart;

// The binding record of an item row before its kind-specific fields.
WidgetBinding itemRecord(const ItemRow& row);

// Empties the host's bindings, counts the rows and builds them in order.
void ItemPass(BuildContext& ctx, std::vector<ItemRow>& rows);

// The three widget builders, one row at a time.
void buildGauge(BuildContext& ctx, const ItemRow& row);
void buildValueOutput(BuildContext& ctx, const ItemRow& row);
// The value output as the editor shows it: a radio item for a Boolean, a
// value box for every other kind (no date pickers or choice lists).
void buildEditorValueOutput(BuildContext& ctx, const ItemRow& row);
// The gauge kind whose widget class obj is; None for any other object.
GaugeKind gaugeKindOfWidget(const QObject* obj);
// A strip chart's place, size, colours, range, grid and drag handlers from
// the row (channels and samples are left alone).
void styleStripChart(BuildContext& ctx, StripChart* scope, const ItemRow& row);
// Builds or joins the strip chart of rows[i]. May renumber the ChartNumber
// of the chart's rows (in the table and in rows) and then corrects the
// channel of the record just appended.
void buildStripChart(BuildContext& ctx, std::vector<ItemRow>& rows, size_t i, WidgetBinding& record);

} // namespace qr
