#pragma once
// Reads a finished workbook back before it takes the target's place. The
// workbook writer never reports a temporary file it could not fill (a full
// temporary folder): its parts come out empty or cut short inside an intact
// zip, which no spreadsheet program opens. The zip is read by the zip
// library the writer itself uses, and each XML part by expat, so
// the check takes what a spreadsheet program takes: every part whole (its
// checksum and size) and well-formed XML, whatever rows it holds.
#include <QString>

namespace qr {

// Empty when the workbook at `path` can be opened; otherwise what is wrong,
// in words for the operator.
QString unreadableWorkbook(const QString& path);

} // namespace qr
