/*
 * Opens the folder itself read-only as a directory and asks for an exclusive flock without
 * waiting. On success the descriptor is never closed, so the lock lasts as long as the process.
 */
#include "platform/ProgramFolderLock.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qr {

ProgramFolderLock::Result ProgramFolderLock::take(const QString& programFolder, QString* error)
{
    const QByteArray path = QFile::encodeName(QDir(programFolder).absolutePath());
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
        return Result::Unknown;
    }
    int r;
    do {
        r = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r == 0) return Result::Taken; // the descriptor stays open while the program runs
    // errno is saved before close, which may change it.
    const int e = errno;
    ::close(fd);
    // Only EWOULDBLOCK is taken to mean another holder; every other failure gives Unknown.
    if (e == EWOULDBLOCK) return Result::InUse;
    if (error) *error = QString::fromLocal8Bit(std::strerror(e));
    return Result::Unknown;
}

QString ProgramFolderLock::inUseText(const QString& programFolder)
{
    return QStringLiteral("TALVO Quantrove already runs on the program folder %1. This start ends; use the program "
                          "that runs, or end it first.")
        .arg(QDir::toNativeSeparators(QDir(programFolder).absolutePath()));
}

} // namespace qr
