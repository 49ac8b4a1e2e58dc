/*
 * Both paths are resolved to canonical form, or to clean absolute form when the file does not
 * exist, and the file keeps only what follows the folder's prefix.
 */
#include "platform/ProgramFolderPath.h"

#include <QDir>
#include <QFileInfo>

namespace qr {

namespace {
QString canonicalOrClean(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}
} // namespace

QString pathInProgramFolder(const QString& programFolder, const QString& chosen)
{
    const QString name = chosen.trimmed();
    if (name.isEmpty() || programFolder.isEmpty()) return name;
    QString folder = canonicalOrClean(programFolder);
    // With the slash, "/opt/q" cannot match "/opt/qx/a". The size check below rejects the folder
    // itself.
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    const QString file = canonicalOrClean(name);
    if (file.startsWith(folder) && file.size() > folder.size()) return file.mid(folder.size());
    return name;
}

} // namespace qr
