#pragma once
// The configuration rows of a REST grid: its TagGrid row and its TagColumns
// rows, read from the configuration database with bound values.
#include <QSqlDatabase>
#include <QString>
#include <optional>
#include <vector>

class QWidget;

namespace qr::rest {

struct GridRow {
    int ID = 0;
    QString ServerName, ServerPort;
    bool SSL = false;
    int Interval = 0, RestTimeOut = 0;
    QString APIName, ParamName, UserName, Password, VariablePrefix;
    bool SetAsItemTag = false, EnableOutput = false, EnableChart = false;
    int PosX = 0, PosY = 0, GridHeight = 0, GridWidth = 0;
    qint64 BodyColor = 0, HeaderColor = 0, OtherColor = 0, GridFontColor = 0, HeaderFontColor = 0;
    QString GridFontName;
    int GridFontSize = 8, HeaderFontSize = 8;
    QString ChartType;
    int ChartColumn = 0, ChartLeft = 0, ChartTop = 0, ChartWidth = 0, ChartHeight = 0, ChartFontSize = 8;
    qint64 ChartFontColor = 0, ChartBgColor = 0, GridColor = 0;
    bool ShowFrame = false, ShowXGrid = true, ShowYGrid = true;
    int GridXStep = 0, GridYStep = 0;
};

struct ColumnRow {
    int Columns = 0;
    QString Caption, TextAlign, ColumnAlign, Format;
    bool ConditionalFormat = false;
    QString MinValue, MaxValue;
    qint64 MinColor = 0, MinFontColor = 0, MaxColor = 0, MaxFontColor = 0;
    bool ShowChart = false;
    qint64 ChartColor = 0;
};

// The panel's TagGrid rows in ascending ID order.
std::vector<GridRow> readPanelGrids(const QSqlDatabase& db, int panelId);
std::optional<GridRow> readGrid(const QSqlDatabase& db, int gridId);
// The grid's TagColumns rows; byColumns orders them by Columns, else by HeaderID.
std::vector<ColumnRow> readColumns(const QSqlDatabase& db, int gridId, bool byColumns);

// The cell font and the body and text colours of a grid row, for the
// dashboard's result grid and the editor's preview alike.
void applyGridCellLook(QWidget& grid, const GridRow& row);

} // namespace qr::rest
