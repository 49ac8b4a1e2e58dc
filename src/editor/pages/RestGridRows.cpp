/*
 * Reads and writes the TagGrid rows behind the REST page. PageColumns lists the columns the page
 * edits, and pageValues gives their values in the same order. Insert and update both build their
 * SQL from that pair, so a column added to one must go into the other at the same place, and into
 * readRestGrids too. Reads return ID and PanelID first, then those columns. Deleting a grid also
 * removes its TagColumns rows in one transaction.
 */
#include "editor/pages/RestGridRows.h"

#include "editor/Transaction.h"
#include "platform/SqlExec.h"

#include <QSqlQuery>
#include <QVariant>

namespace qr::editor {

namespace {

// The 25 columns the page edits. Their order is the order of pageValues and of the reads in
// readRestGrids.
const QString PageColumns = QStringLiteral(
    "GridName, ServerName, ServerPort, SSL, Interval, RestTimeOut, APIName, ParamName, UserName, Password, HeaderColor, "
    "BodyColor, OtherColor, GridFontName, GridFontColor, GridFontSize, HeaderFontColor, HeaderFontSize, GridHeight, GridWidth, "
    "PosX, PosY, EnableOutput, SetAsItemTag, VariablePrefix");

// Booleans are stored as 1 or 0. The order must follow PageColumns exactly.
QVariantList pageValues(const RestGridEdit& r)
{
    return {r.GridName,     r.ServerName,   r.ServerPort,   r.SSL ? 1 : 0,  r.Interval,        r.RestTimeOut,    r.APIName,
            r.ParamName,    r.UserName,     r.Password,     r.HeaderColor,  r.BodyColor,       r.OtherColor,     r.GridFontName,
            r.GridFontColor, r.GridFontSize, r.HeaderFontColor, r.HeaderFontSize, r.GridHeight, r.GridWidth,       r.PosX,
            r.PosY,         r.EnableOutput ? 1 : 0, r.SetAsItemTag ? 1 : 0, r.VariablePrefix};
}

} // namespace

std::vector<RestGridEdit> readRestGrids(const QSqlDatabase& db, int panelId)
{
    std::vector<RestGridEdit> rows;
    QSqlQuery q = execSql(db, QStringLiteral("SELECT ID, PanelID, %1 FROM TagGrid WHERE PanelID = ? ORDER BY ID").arg(PageColumns),
                          {panelId});
    while (q.next()) {
        RestGridEdit r;
        int i = 0;
        // Each call returns the next column and advances i, so the reads below must keep the
        // column order.
        const auto next = [&q, &i] { return q.value(i++); };
        r.ID = next().toInt();
        r.PanelID = next().toInt();
        r.GridName = next().toString();
        r.ServerName = next().toString();
        r.ServerPort = next().toString();
        r.SSL = next().toBool();
        r.Interval = next().toInt();
        r.RestTimeOut = next().toInt();
        r.APIName = next().toString();
        r.ParamName = next().toString();
        r.UserName = next().toString();
        r.Password = next().toString();
        r.HeaderColor = next().toLongLong();
        r.BodyColor = next().toLongLong();
        r.OtherColor = next().toLongLong();
        r.GridFontName = next().toString();
        r.GridFontColor = next().toLongLong();
        r.GridFontSize = next().toInt();
        r.HeaderFontColor = next().toLongLong();
        r.HeaderFontSize = next().toInt();
        r.GridHeight = next().toInt();
        r.GridWidth = next().toInt();
        r.PosX = next().toInt();
        r.PosY = next().toInt();
        r.EnableOutput = next().toBool();
        r.SetAsItemTag = next().toBool();
        r.VariablePrefix = next().toString();
        rows.push_back(std::move(r));
    }
    return rows;
}

void insertRestGrid(const QSqlDatabase& db, RestGridEdit& row)
{
    // PanelID plus the 25 page values makes 26 values. One "?" plus 25 repeats of ", ?" gives 26
    // placeholders. The chart columns get fixed starting values.
    QVariantList values{row.PanelID};
    values += pageValues(row);
    QSqlQuery q = execSql(db,
                          QStringLiteral("INSERT INTO TagGrid (PanelID, %1, EnableChart, ChartColumn, ChartType, ChartLeft, ChartTop, "
                                         "ChartHeight, ChartWidth, ChartBgColor, ShowXGrid, ShowYGrid, GridXStep, GridYStep, "
                                         "GridColor, ShowFrame, ChartFontColor, ChartFontSize) VALUES (?%2, 0, 0, 'Line', 0, 0, "
                                         "0, 0, 16777215, 1, 1, 10, 10, 12632256, 0, 0, 8)")
                              .arg(PageColumns, QStringLiteral(", ?").repeated(int(values.size()) - 1)),
                          values);
    row.ID = q.lastInsertId().toInt();
}

void updateRestGrid(const QSqlDatabase& db, const RestGridEdit& row)
{
    QString set;
    // Builds "GridName = ?, ServerName = ?, …" from the same list. The ID appended last fills the
    // WHERE placeholder.
    for (const QString& c : PageColumns.split(QStringLiteral(", "))) set += (set.isEmpty() ? QString() : QStringLiteral(", ")) + c + QStringLiteral(" = ?");
    QVariantList values = pageValues(row);
    values << row.ID;
    execSql(db, QStringLiteral("UPDATE TagGrid SET %1 WHERE ID = ?").arg(set), values);
}

void deleteRestGrid(const QSqlDatabase& db, int gridId)
{
    // TagColumns rows go first, and both deletes share one transaction, so a failure leaves both
    // tables unchanged.
    inTransaction(db, [&] {
        execSql(db, QStringLiteral("DELETE FROM TagColumns WHERE ID = ?"), {gridId});
        execSql(db, QStringLiteral("DELETE FROM TagGrid WHERE ID = ?"), {gridId});
    });
}

} // namespace qr::editor
