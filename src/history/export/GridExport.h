#pragma once
// The viewers' "Export Data To MS Excel" buttons: with no rows the box
// "There Is No Record To Export !"; otherwise the save dialog "Save To
// Microsoft Excel" offers a workbook or an HTML page, starting in the
// program folder, and the chosen file is written and opened.
#include "history/export/DataToHTML.h"

#include <QString>
#include <vector>

namespace qr {

struct GridExportRequest {
    ExportDataSet data;
    std::vector<GridColumn> columns;
    QString sheetName;     // "ItemTag", "AlarmLog", "DataPoint", "JSONGrid"
    QString htmlTitle;     // "DATA LOGGER", "ALARM LOGGER", the panel's title
    QString programFolder; // where the dialog starts; made current again afterwards
    // A REST result grid: written with JSONToExcelADO, and exported even
    // when it holds no rows.
    bool resultGrid = false;
};

inline const QString SaveToExcelCaption = QStringLiteral("Save To Microsoft Excel");
inline const QString SaveToExcelFilters = QStringLiteral("Microsoft Excel File (*.xlsx);;HTML File (*.html)");
inline const QString NoRecordToExportText = QStringLiteral("There Is No Record To Export !");

// The main window's HTML exporter: title in size 14 bold, empty field list.
TDataToHTML& DataToHTML1();

// The HTML branch: fields from the grid columns, the title text, the page
// saved under the name with ".html", the completion box, the page opened.
// Both tell a failure in an error box; the program goes on.
void exportGridToHtml(const GridExportRequest& request, const QString& fileName);
void exportGrid(const GridExportRequest& request);

} // namespace qr
