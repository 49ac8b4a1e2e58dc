#pragma once
// The grid-to-workbook copy: one sheet named by the caller, the visible grid
// columns in order with their captions as the header row, and typed cells
// (date-time, number, Boolean, text) following each field's type. The
// workbook is an Office Open XML file (".xlsx") that any spreadsheet reads.
#include "history/export/ExportDataSet.h"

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

// The copy itself, into a temporary file renamed over the target only when
// complete; throws AppException when the workbook cannot be written (an
// unwritable folder, a full disk, a file another program holds, two columns
// with one caption, a grid beyond a sheet's size).
void writeWorkbook(const QString& fileName, const QString& sheetName, const ExportDataSet& data,
                   const std::vector<GridColumn>& columns);

// Asks before replacing an existing file, writes the workbook, reports
// "Export Data To <file> Completed Succesfully" and opens the file with the
// desktop's default program. A failure is told in an error box and the
// program goes on. JSONToExcelADO leaves the cursor alone.
void DBGridToExcelADO(const ExportDataSet& data, const std::vector<GridColumn>& columns, const QString& fileName,
                      const QString& sheetName);
void JSONToExcelADO(const ExportDataSet& data, const std::vector<GridColumn>& columns, const QString& fileName,
                    const QString& sheetName);

} // namespace qr
