#pragma once
// The grid-to-workbook copy: one sheet named by the caller, the visible grid
// columns in order with their captions as the header row, and typed cells
// (date-time, number, Boolean, text) following each field's type. The
// workbook is an Office Open XML file (".xlsx") that any spreadsheet reads.
#include "history/export/ExportDataSet.h"

#include <QString>
#include <vector>

namespace qr {

// The copy itself; throws AppException when the workbook cannot be written
// (a locked or unwritable file, two columns with one caption, a bad sheet name).
void writeWorkbook(const QString& fileName, const QString& sheetName, const ExportDataSet& data,
                   const std::vector<GridColumn>& columns);

// Asks before replacing an existing file, writes the workbook, reports
// "Export Data To <file> Completed Succesfully" and opens the file with the
// desktop's default program. JSONToExcelADO leaves the cursor alone.
void DBGridToExcelADO(const ExportDataSet& data, const std::vector<GridColumn>& columns, const QString& fileName,
                      const QString& sheetName);
void JSONToExcelADO(const ExportDataSet& data, const std::vector<GridColumn>& columns, const QString& fileName,
                    const QString& sheetName);

} // namespace qr
