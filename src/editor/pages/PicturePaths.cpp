/*
 * Hands a chosen picture path to pathInProgramFolder to get its stored form.
 */
#include "editor/pages/PicturePaths.h"

#include "platform/ProgramFolderPath.h"

namespace qr {

QString storedPicturePath(const QString& programFolder, const QString& chosen)
{
    return pathInProgramFolder(programFolder, chosen);
}

} // namespace qr
