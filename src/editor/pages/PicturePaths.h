#pragma once
// How a chosen picture file is stored in ImageLocation.
#include <QString>

namespace qr {

// `chosen` (trimmed of blanks) relative to the program folder when the file
// really lies inside that folder (both compared as canonical paths, so "..",
// symbolic links and a folder that merely begins with the same letters do not
// count); otherwise the full name.
QString storedPicturePath(const QString& programFolder, const QString& chosen);

} // namespace qr
