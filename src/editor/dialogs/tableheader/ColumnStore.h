#pragma once
// The rows the table header editor writes: the grid's TagColumns rows (one
// per column of the service's answer, made from the answer only) and the
// chart settings and sizes of its TagGrid row. Every value is bound.
#include "links/rest/GridConfig.h"

#include <QSqlDatabase>
#include <vector>

namespace qr::rest {

struct EditedColumn {
    int HeaderID = 0;
    ColumnRow row;
};

// The grid's rows in HeaderID order.
std::vector<EditedColumn> readEditedColumns(const QSqlDatabase& db, int gridId);

// The five colours a posted column row takes from the window's colour boxes.
struct ColumnColours {
    qint64 MinColor = 0xFFFFFF, MinFontColor = 0, MaxColor = 0xFFFFFF, MaxFontColor = 0, ChartColor = 0xFF0000;
};

// Appends the row of a column first seen in an answer: caption, "Center",
// no thresholds, no chart, the box colours. Returns its HeaderID.
int appendColumn(const QSqlDatabase& db, int gridId, int column, const QString& caption, const ColumnColours& colours);

// Writes the editable fields of a row (not its grid or column number).
void postColumn(const QSqlDatabase& db, const EditedColumn& c);

// The chart settings of the grid's TagGrid row.
struct ChartSettings {
    bool EnableChart = false, ShowXGrid = true, ShowYGrid = true, ShowFrame = false;
    int ChartHeight = 0, ChartWidth = 0, ChartLeft = 0, ChartTop = 0, GridXStep = 0, GridYStep = 0, ChartFontSize = 8;
    QString ChartType;
    int ChartColumn = 0;
    qint64 ChartBgColor = 0, GridColor = 0, ChartFontColor = 0;
    bool operator==(const ChartSettings&) const = default;
};
ChartSettings chartSettingsOf(const GridRow& g);
void postChartSettings(const QSqlDatabase& db, int gridId, const ChartSettings& s);

// A size dragged in the preview: the chart's or the grid's.
void postChartSize(const QSqlDatabase& db, int gridId, int width, int height);
void postGridSize(const QSqlDatabase& db, int gridId, int width, int height);

} // namespace qr::rest
