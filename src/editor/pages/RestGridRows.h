#pragma once
// The TagGrid rows the editor's "REST Client" page edits: the connection
// and table settings of a panel's REST grids. The chart settings belong to
// the column window and keep their values here, except that a new row
// starts them at their new-row values.
#include <QSqlDatabase>
#include <QString>
#include <vector>

namespace qr::editor {

struct RestGridEdit {
    int ID = 0;
    int PanelID = 0;
    QString GridName;
    QString ServerName = QStringLiteral("localhost");
    QString ServerPort = QStringLiteral("80");
    bool SSL = false;
    int Interval = 0;
    int RestTimeOut = 5000;
    QString APIName, ParamName, UserName, Password;
    qint64 HeaderColor = -16777201; // the system's button-face colour
    qint64 BodyColor = 0xFFFFFF;
    qint64 OtherColor = 0xFFFFFF;
    QString GridFontName = QStringLiteral("Bahnschrift SemiBold");
    qint64 GridFontColor = 0;
    int GridFontSize = 8;
    qint64 HeaderFontColor = 0;
    int HeaderFontSize = 8;
    int GridHeight = 120, GridWidth = 320;
    int PosX = 32, PosY = 32;
    bool EnableOutput = true;
    bool SetAsItemTag = false;
    QString VariablePrefix;
    bool operator==(const RestGridEdit&) const = default;
};

// The panel's grids in ID order. Throws EDatabaseError.
std::vector<RestGridEdit> readRestGrids(const QSqlDatabase& db, int panelId);
// Appends row (its ID is set) with the chart settings at their new-row values.
void insertRestGrid(const QSqlDatabase& db, RestGridEdit& row);
// Writes the page's columns of row.
void updateRestGrid(const QSqlDatabase& db, const RestGridEdit& row);
// Deletes the grid and its column rows in one transaction.
void deleteRestGrid(const QSqlDatabase& db, int gridId);

} // namespace qr::editor
