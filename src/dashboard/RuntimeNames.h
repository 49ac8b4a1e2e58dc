#pragma once
// Run-time component names: a fixed prefix followed by the decimal ID of the
// configuration row, without leading zeros or separator. The editor writes
// the same names into the TagName columns; the context menu and the clicks
// find rows by them.
#include <QString>

namespace qr::names {

inline QString withId(const char* prefix, int id) { return QLatin1String(prefix) + QString::number(id); }

inline QString gauge(int itemId) { return withId("Gauge", itemId); }
inline QString itemData(int itemId) { return withId("ItemTagData", itemId); }
inline QString chartData(int itemId) { return withId("ChartData", itemId); }
inline QString itemLabel(int labelId) { return withId("ItemTagLabel", labelId); }
inline QString image(int imageId) { return withId("Image", imageId); }
inline QString webBrowser(int imageId) { return withId("WebBrowser", imageId); }
inline QString jsonData(int gridId) { return withId("JSONData", gridId); }
inline QString jsonServer(int gridId) { return withId("JSonSrvr", gridId); }
inline QString dataRequest(int gridId) { return withId("DataSrvr", gridId); }
inline QString resultTable(int gridId) { return withId("ArayTable", gridId); }
inline QString threadDataSet(int gridId) { return withId("DSETTable", gridId); }
inline QString resultSource(int gridId) { return withId("ResSource", gridId); }
inline QString tableGrid(int gridId) { return withId("TableGrid", gridId); }
inline QString lineChart(int gridId) { return withId("LineChart", gridId); }

// The scope of a strip-chart item: its ChartName, or "ChartData" + ID.
inline QString stripChart(int itemId, const QString& chartName)
{
    return chartName.isEmpty() ? chartData(itemId) : chartName;
}

// A ChartName must be usable as a component name: letters, digits and
// underscores, not beginning with a digit.
bool isValidComponentName(const QString& name);

} // namespace qr::names
