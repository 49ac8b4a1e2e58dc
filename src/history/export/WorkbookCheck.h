#pragma once
// Reads a finished workbook back before it takes the target's place. The
// workbook writer never reports a temporary file it could not fill (a full
// temporary folder): its parts come out empty or cut short inside an intact
// zip, which no spreadsheet program opens.
#include <QString>

namespace qr {

// Empty when every part of the workbook at `path` inflates whole, matches
// its checksum and size, ends its XML, and the sheet holds `sheetRows` rows;
// otherwise what is wrong, in words for the operator.
QString incompleteWorkbook(const QString& path, qint64 sheetRows);

} // namespace qr
