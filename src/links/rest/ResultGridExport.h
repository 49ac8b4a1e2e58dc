#pragma once
// The pop-up menu of every REST result grid (PopupMenu3) with its one item
// "Export to MS Excell": the grid's rows go to a workbook (sheet "JSONGrid")
// or to an HTML page titled with the panel's title (ExportTitle), its
// variable placeholders filled with the current values.
#include <QString>

class QMenu;

namespace qr {
class PanelHost;
}

namespace qr::rest {

class ResultGrid;

inline const QString ExportToMSExcellCaption = QStringLiteral("Export to MS Excell");

// Gives the grid its pop-up menu; `host` is the window that built it.
void attachExportMenu(ResultGrid& grid, PanelHost& host);
// The menu of a grid, as a right click opens it.
QMenu* PopupMenu3(ResultGrid& grid);
// The menu command on the grid it was opened on.
void ExportToMSExcell1Click(ResultGrid& grid, PanelHost& host);

} // namespace qr::rest
