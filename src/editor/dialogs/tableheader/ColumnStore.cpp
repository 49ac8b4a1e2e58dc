/*
 * Reads and writes the table header editor's rows, with every value bound as a parameter.
 * readEditedColumns loads the grid's TagColumns rows in HeaderID order, and appendColumn inserts a
 * defaulted row for a newly seen column. postColumn writes one edited row back by its HeaderID.
 * chartSettingsOf copies a grid row's chart fields into a ChartSettings, and postChartSettings and
 * the two size writers update the grid's TagGrid row.
 */
#include "editor/dialogs/tableheader/ColumnStore.h"

#include "platform/SqlExec.h"

namespace qr::rest {

std::vector<EditedColumn> readEditedColumns(const QSqlDatabase& db, int gridId)
{
    QSqlQuery q = execSql(db,
                          QStringLiteral("SELECT HeaderID, Columns, Caption, TextAlign, ColumnAlign, Format, ConditionalFormat, "
                                         "MinValue, MaxValue, MinColor, MinFontColor, MaxColor, MaxFontColor, ShowChart, "
                                         "ChartColor FROM TagColumns WHERE ID = ? ORDER BY HeaderID"),
                          {gridId});
    std::vector<EditedColumn> out;
    while (q.next()) {
        EditedColumn c;
        int i = 0;
        // The reads follow the SELECT list in order through i, so adding or moving a field in the
        // query needs the same change here.
        c.HeaderID = q.value(i++).toInt();
        ColumnRow& r = c.row;
        r.Columns = q.value(i++).toInt();
        r.Caption = q.value(i++).toString();
        r.TextAlign = q.value(i++).toString();
        r.ColumnAlign = q.value(i++).toString();
        r.Format = q.value(i++).toString();
        // Booleans are stored as integers: any non-zero value reads as true.
        r.ConditionalFormat = q.value(i++).toInt() != 0;
        r.MinValue = q.value(i++).toString();
        r.MaxValue = q.value(i++).toString();
        // Colours are read as 64-bit integers.
        r.MinColor = q.value(i++).toLongLong();
        r.MinFontColor = q.value(i++).toLongLong();
        r.MaxColor = q.value(i++).toLongLong();
        r.MaxFontColor = q.value(i++).toLongLong();
        r.ShowChart = q.value(i++).toInt() != 0;
        r.ChartColor = q.value(i++).toLongLong();
        out.push_back(std::move(c));
    }
    return out;
}

int appendColumn(const QSqlDatabase& db, int gridId, int column, const QString& caption, const ColumnColours& colours)
{
    // ColumnAlign is not set and HeaderID is left to the database; the other fields take the fixed
    // defaults the header describes.
    QSqlQuery q = execSql(db,
                          QStringLiteral("INSERT INTO TagColumns (ID, Columns, Caption, TextAlign, Format, ConditionalFormat, "
                                         "MinValue, MaxValue, MinColor, MinFontColor, MaxColor, MaxFontColor, ShowChart, "
                                         "ChartColor) VALUES (?, ?, ?, 'Center', '', 0, '', '', ?, ?, ?, ?, 0, ?)"),
                          {gridId, column, caption, colours.MinColor, colours.MinFontColor, colours.MaxColor,
                           colours.MaxFontColor, colours.ChartColor});
    // The new row's HeaderID as the driver reports it; 0 when the driver reports no id.
    return q.lastInsertId().toInt();
}

void postColumn(const QSqlDatabase& db, const EditedColumn& c)
{
    const ColumnRow& r = c.row;
    // Rows are matched by HeaderID alone; a null ColumnAlign is bound as a null value, so the
    // field is written as NULL and not as an empty text. Booleans are written as 0 or 1.
    execSql(db,
            QStringLiteral("UPDATE TagColumns SET Caption = ?, TextAlign = ?, ColumnAlign = ?, Format = ?, "
                           "ConditionalFormat = ?, MinValue = ?, MaxValue = ?, MinColor = ?, MinFontColor = ?, "
                           "MaxColor = ?, MaxFontColor = ?, ShowChart = ?, ChartColor = ? WHERE HeaderID = ?"),
            {r.Caption, r.TextAlign, r.ColumnAlign.isNull() ? QVariant() : QVariant(r.ColumnAlign), r.Format,
             int(r.ConditionalFormat), r.MinValue, r.MaxValue, r.MinColor, r.MinFontColor, r.MaxColor, r.MaxFontColor,
             int(r.ShowChart), r.ChartColor, c.HeaderID});
}

// Copies the 16 chart fields of the grid row; the resulting ChartSettings compares with ==, so a
// caller can tell whether anything changed before posting.
ChartSettings chartSettingsOf(const GridRow& g)
{
    ChartSettings s;
    s.EnableChart = g.EnableChart;
    s.ShowXGrid = g.ShowXGrid;
    s.ShowYGrid = g.ShowYGrid;
    s.ShowFrame = g.ShowFrame;
    s.ChartHeight = g.ChartHeight;
    s.ChartWidth = g.ChartWidth;
    s.ChartLeft = g.ChartLeft;
    s.ChartTop = g.ChartTop;
    s.GridXStep = g.GridXStep;
    s.GridYStep = g.GridYStep;
    s.ChartFontSize = g.ChartFontSize;
    s.ChartType = g.ChartType;
    s.ChartColumn = g.ChartColumn;
    s.ChartBgColor = g.ChartBgColor;
    s.GridColor = g.GridColor;
    s.ChartFontColor = g.ChartFontColor;
    return s;
}

void postChartSettings(const QSqlDatabase& db, int gridId, const ChartSettings& s)
{
    // Binds the 16 settings in SET order, Booleans as 0 or 1, then the grid ID as the 17th value.
    execSql(db,
            QStringLiteral("UPDATE TagGrid SET EnableChart = ?, ShowXGrid = ?, ShowYGrid = ?, ShowFrame = ?, ChartHeight = ?, "
                           "ChartWidth = ?, ChartLeft = ?, ChartTop = ?, GridXStep = ?, GridYStep = ?, ChartFontSize = ?, "
                           "ChartType = ?, ChartColumn = ?, ChartBgColor = ?, GridColor = ?, ChartFontColor = ? WHERE ID = ?"),
            {int(s.EnableChart), int(s.ShowXGrid), int(s.ShowYGrid), int(s.ShowFrame), s.ChartHeight, s.ChartWidth,
             s.ChartLeft, s.ChartTop, s.GridXStep, s.GridYStep, s.ChartFontSize, s.ChartType, s.ChartColumn,
             s.ChartBgColor, s.GridColor, s.ChartFontColor, gridId});
}

void postChartSize(const QSqlDatabase& db, int gridId, int width, int height)
{
    // Width is bound before height, in the order of the SET list.
    execSql(db, QStringLiteral("UPDATE TagGrid SET ChartWidth = ?, ChartHeight = ? WHERE ID = ?"), {width, height, gridId});
}

void postGridSize(const QSqlDatabase& db, int gridId, int width, int height)
{
    // This writes GridWidth and GridHeight, where postChartSize writes the chart's size.
    execSql(db, QStringLiteral("UPDATE TagGrid SET GridWidth = ?, GridHeight = ? WHERE ID = ?"), {width, height, gridId});
}

} // namespace qr::rest
