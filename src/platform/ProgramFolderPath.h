#pragma once
// How a file chosen in a dialog is stored: relative to the program folder
// when it lies inside it, so the configuration moves with the folder.
#include <QString>

namespace qr {

// `chosen` (trimmed of blanks) relative to the program folder when the file
// really lies inside that folder (both compared as canonical paths, so "..",
// symbolic links and a folder that merely begins with the same letters do not
// count); otherwise the full name.
QString pathInProgramFolder(const QString& programFolder, const QString& chosen);

} // namespace qr
