/*
 * Reads REST grid configuration from the TagGrid and TagColumns tables into plain structs. Both
 * TagGrid queries share one column list, and gridRow reads each value strictly by its position in
 * that list, so the list and the read order must stay in step. Each query binds the grid or panel
 * ID instead of putting it into the SQL text.
 */
#include "links/rest/GridConfig.h"

#include "platform/SqlExec.h"

#include <QSqlRecord>

namespace qr::rest {

namespace {

// Adding, removing or moving a column here needs the matching change in gridRow, which reads by
// position.
const char* const GridColumns =
    "ID, ServerName, ServerPort, SSL, Interval, RestTimeOut, APIName, ParamName, UserName, Password, "
    "VariablePrefix, SetAsItemTag, EnableOutput, EnableChart, PosX, PosY, GridHeight, GridWidth, BodyColor, "
    "HeaderColor, OtherColor, GridFontColor, HeaderFontColor, GridFontName, GridFontSize, HeaderFontSize, "
    "ChartType, ChartColumn, ChartLeft, ChartTop, ChartWidth, ChartHeight, ChartFontSize, ChartFontColor, "
    "ChartBgColor, GridColor, ShowFrame, ShowXGrid, ShowYGrid, GridXStep, GridYStep";

GridRow gridRow(const QSqlQuery& q)
{
    int i = 0;
    // Each helper reads the column at i and then advances i, so the assignments below must follow
    // the column list exactly; the four helpers differ only in their conversion.
    auto s = [&q, &i] { return q.value(i++).toString(); };
    auto n = [&q, &i] { return q.value(i++).toInt(); };
    // Colours are read as 64-bit integers, which is how the struct stores them.
    auto c = [&q, &i] { return q.value(i++).toLongLong(); };
    // A flag is true for any non-zero value, such as 1 or -1.
    auto b = [&q, &i] { return q.value(i++).toInt() != 0; };
    GridRow r;
    r.ID = n();
    r.ServerName = s();
    r.ServerPort = s();
    r.SSL = b();
    r.Interval = n();
    r.RestTimeOut = n();
    r.APIName = s();
    r.ParamName = s();
    r.UserName = s();
    r.Password = s();
    r.VariablePrefix = s();
    r.SetAsItemTag = b();
    r.EnableOutput = b();
    r.EnableChart = b();
    r.PosX = n();
    r.PosY = n();
    r.GridHeight = n();
    r.GridWidth = n();
    r.BodyColor = c();
    r.HeaderColor = c();
    r.OtherColor = c();
    r.GridFontColor = c();
    r.HeaderFontColor = c();
    r.GridFontName = s();
    r.GridFontSize = n();
    r.HeaderFontSize = n();
    r.ChartType = s();
    r.ChartColumn = n();
    r.ChartLeft = n();
    r.ChartTop = n();
    r.ChartWidth = n();
    r.ChartHeight = n();
    r.ChartFontSize = n();
    r.ChartFontColor = c();
    r.ChartBgColor = c();
    r.GridColor = c();
    r.ShowFrame = b();
    r.ShowXGrid = b();
    r.ShowYGrid = b();
    r.GridXStep = n();
    r.GridYStep = n();
    return r;
}

} // namespace

std::vector<GridRow> readPanelGrids(const QSqlDatabase& db, int panelId)
{
    // Only the fixed column list goes into the text through arg; the panel ID is a bound value.
    QSqlQuery q = execSql(db, QStringLiteral("SELECT %1 FROM TagGrid WHERE PanelID = ? ORDER BY ID").arg(QLatin1String(GridColumns)),
                          {panelId});
    std::vector<GridRow> rows;
    while (q.next()) rows.push_back(gridRow(q));
    return rows;
}

std::optional<GridRow> readGrid(const QSqlDatabase& db, int gridId)
{
    QSqlQuery q = execSql(db, QStringLiteral("SELECT %1 FROM TagGrid WHERE ID = ?").arg(QLatin1String(GridColumns)), {gridId});
    // An ID with no row gives nullopt rather than a default GridRow.
    if (!q.next()) return std::nullopt;
    return gridRow(q);
}

std::vector<ColumnRow> readColumns(const QSqlDatabase& db, int gridId, bool byColumns)
{
    // With byColumns, rows with equal Columns fall back to HeaderID order; the grid ID is a bound
    // value.
    QSqlQuery q = execSql(db,
                          QStringLiteral("SELECT Columns, Caption, TextAlign, ColumnAlign, Format, ConditionalFormat, MinValue, "
                                         "MaxValue, MinColor, MinFontColor, MaxColor, MaxFontColor, ShowChart, ChartColor "
                                         "FROM TagColumns WHERE ID = ? ORDER BY %1")
                              .arg(byColumns ? QLatin1String("Columns, HeaderID") : QLatin1String("HeaderID")),
                          {gridId});
    std::vector<ColumnRow> rows;
    while (q.next()) {
        ColumnRow r;
        // The indices follow the SELECT list, from Columns at 0 to ChartColor at 13.
        r.Columns = q.value(0).toInt();
        r.Caption = q.value(1).toString();
        r.TextAlign = q.value(2).toString();
        r.ColumnAlign = q.value(3).toString();
        r.Format = q.value(4).toString();
        // Non-zero means true, as for the grid's flags.
        r.ConditionalFormat = q.value(5).toInt() != 0;
        r.MinValue = q.value(6).toString();
        r.MaxValue = q.value(7).toString();
        r.MinColor = q.value(8).toLongLong();
        r.MinFontColor = q.value(9).toLongLong();
        r.MaxColor = q.value(10).toLongLong();
        r.MaxFontColor = q.value(11).toLongLong();
        r.ShowChart = q.value(12).toInt() != 0;
        r.ChartColor = q.value(13).toLongLong();
        rows.push_back(r);
    }
    return rows;
}

} // namespace qr::rest
