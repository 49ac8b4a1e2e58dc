#pragma once
// The grid-to-workbook copy: one sheet named by the caller, the visible grid
// columns in order with their captions as the header row, and typed cells
// (date-time, number, Boolean, text) following each field's type. The
// workbook is an Office Open XML file (".xlsx") that any spreadsheet reads.
#include "history/export/ExportDataSet.h"

#include <QStringList>

#include <QString>
#include <vector>

namespace qr {

// A workbook sheet's limits. A longer cell text is cut so that it ends in the
// mark and stays within the limit; a grid with more rows (below the header
// row) or columns than a sheet holds is refused.
inline constexpr int WorkbookCellMax = 32767;
inline constexpr int WorkbookRowMax = 1048576;
inline constexpr int WorkbookColumnMax = 16384;
inline constexpr int WorkbookSheetNameMax = 31;
inline const QString WorkbookCutMark = QStringLiteral(" [cut]");

QString cutToWorkbookCell(const QString& text);
// A sheet name Excel takes: without []:*?/\ and outer apostrophes, at most
// 31 characters, "Sheet1" when nothing is left.
QString workbookSheetName(const QString& name);

struct ExportProgress;

// The copy itself, into a temporary file renamed over the target only when
// complete; throws AppException when the workbook cannot be written (an
// unwritable folder, a full disk, a file another program holds, two columns
// with one caption, a grid beyond a sheet's size). Characters a workbook
// cannot hold are replaced (fileSafeText); an empty text is a cell, so a
// row of them is a row. Runs on the export's worker (BackgroundExport).
void writeWorkbook(const QString& fileName, const QString& sheetName, const ExportDataSet& data,
                   const std::vector<GridColumn>& columns, ExportProgress* progress = nullptr);

// Asks before replacing an existing file, then writes the workbook off the
// main thread (startExport): the box "Export Data To <file> Completed
// Succesfully" and the file opened with the desktop's default program
// follow, or an error box says why; the program goes on. Both show the busy
// cursor meanwhile.
void DBGridToExcelADO(const ExportDataSet& data, const std::vector<GridColumn>& columns, const QString& fileName,
                      const QString& sheetName);
void JSONToExcelADO(const ExportDataSet& data, const std::vector<GridColumn>& columns, const QString& fileName,
                    const QString& sheetName);

} // namespace qr
