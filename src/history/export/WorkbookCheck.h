#pragma once
// Reads a finished workbook back before it takes the target's place. The
// workbook writer never reports a temporary file it could not fill (a full
// temporary folder): its parts come out empty or cut short inside an intact
// zip, which no spreadsheet program opens. The zip is read by the zip
// library the writer itself uses, every part whole (its checksum and size);
// each small XML part is parsed by expat, and the sheet, which a long log
// makes large, read through once for what can spoil it: an end cut off, a
// row not closed, a character XML forbids.
#include <QString>
#include <atomic>

namespace qr {

// Empty when the workbook at `path` can be opened; otherwise what is wrong,
// in words for the operator. It gives up early once `stop` is set.
QString unreadableWorkbook(const QString& path, const std::atomic<bool>* stop = nullptr);

} // namespace qr
