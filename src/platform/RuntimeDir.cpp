/*
 * Picks a base folder for the user, makes sure it and each program's subfolder are private, and
 * builds socket paths inside them. programScope turns a program folder into a short name derived
 * from a hash, so each program folder gets its own subfolder. socketPath checks the name first,
 * then creates or checks both folders on every call.
 */
#include "platform/RuntimeDir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace qr {

namespace {

void setError(QString* error, const QString& text)
{
    if (error) *error = text;
}

QString baseFolder()
{
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    // XDG_RUNTIME_DIR is used only when it is absolute, is a directory and belongs to the
    // effective user; otherwise /tmp/quantrove-<uid> is used.
    if (!xdg.isEmpty() && xdg.startsWith('/')) {
        struct stat st {};
        if (::stat(xdg.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())
            return QFile::decodeName(xdg) + QStringLiteral("/quantrove");
    }
    return QStringLiteral("/tmp/quantrove-%1").arg(::geteuid());
}

// Creates the folder with mode 0700 when missing and checks that it is ours
// and private; empty with the reason otherwise.
QString privateFolder(const QString& folder, QString* error)
{
    const QByteArray native = QFile::encodeName(folder);
    // EEXIST is accepted here; the checks below then decide whether the existing entry can be
    // used.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        setError(error, QStringLiteral("Cannot create the run-time folder %1: %2")
                            .arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
        return {};
    }
    // lstat: a symbolic link planted in /tmp must not redirect our sockets.
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        setError(error, QStringLiteral("The run-time folder %1 is not a folder").arg(folder));
        return {};
    }
    if (st.st_uid != ::geteuid()) {
        setError(error, QStringLiteral("The run-time folder %1 belongs to another user").arg(folder));
        return {};
    }
    // Any other mode, 0755 say, is narrowed to 0700; only a failed chmod rejects the folder.
    if ((st.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0) {
        setError(error, QStringLiteral("Cannot make the run-time folder %1 private").arg(folder));
        return {};
    }
    return folder;
}

} // namespace

QString RuntimeDir::path(QString* error) { return privateFolder(baseFolder(), error); }

QString RuntimeDir::programScope(const QString& programFolder)
{
    // The canonical path, so that a link or a trailing "/" names the same
    // folder; a folder that does not exist (yet) by its clean absolute path.
    const QFileInfo info(programFolder);
    QString canonical = info.canonicalFilePath();
    if (canonical.isEmpty()) canonical = QDir::cleanPath(info.absoluteFilePath());
    const QByteArray hash = QCryptographicHash::hash(QFile::encodeName(canonical), QCryptographicHash::Sha256);
    // The scope keeps the first 16 hex digits (64 bits) of the SHA-256. "/opt/q/" and "/opt/q"
    // share the canonical "/opt/q" and so get the same scope.
    return QStringLiteral("p-") + QString::fromLatin1(hash.toHex().left(16));
}

QString RuntimeDir::programPath(const QString& programFolder, QString* error)
{
    const QString base = path(error);
    // An empty base returns empty with the error already set. An empty programFolder gives the
    // shared base itself.
    if (base.isEmpty() || programFolder.isEmpty()) return base;
    return privateFolder(base + QLatin1Char('/') + programScope(programFolder), error);
}

void RuntimeDir::removeProgramPath(const QString& programFolder)
{
    if (programFolder.isEmpty()) return;
    // This only removes the folder and never creates or checks it, so it may name a folder that
    // was never made.
    const QString folder = baseFolder() + QLatin1Char('/') + programScope(programFolder);
    ::rmdir(QFile::encodeName(folder).constData()); // fails, harmlessly, while anything is left in it
}

bool RuntimeDir::isSafeName(const QString& name)
{
    // A leading dot rules out ".", ".." and hidden names, and the allowed characters exclude "/",
    // so the name cannot leave the folder.
    if (name.isEmpty() || name.size() > 64 || name.startsWith(QLatin1Char('.'))) return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_'
                        || u == '.' || u == '-';
        if (!ok) return false;
    }
    return true;
}

QString RuntimeDir::socketPath(const QString& name, QString* error) { return socketPath(name, QString(), error); }

QString RuntimeDir::socketPath(const QString& name, const QString& programFolder, QString* error)
{
    if (!isSafeName(name)) {
        setError(error, QStringLiteral("The name \"%1\" is not a safe socket name").arg(name.left(64)));
        return {};
    }
    // The folders are created or checked again on every call, so a folder removed meanwhile is
    // made again.
    const QString folder = programPath(programFolder, error);
    if (folder.isEmpty()) return {};
    return folder + QLatin1Char('/') + name;
}

} // namespace qr
