#include "platform/DurableFile.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qr::DurableFile {

QString systemError(const QString& what) { return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)); }

void syncFolder(const QString& path)
{
    const int dir = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (dir < 0) return;
    ::fsync(dir);
    ::close(dir);
}

bool remove(const QString& path, QString* error)
{
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT) {
        if (error) *error = systemError(path);
        return false;
    }
    syncFolder(path);
    return true;
}

namespace {

// A file of the program's user made read-only (a chmod, a restore that kept
// the modes) is still the user's to empty: its mode is set to let the owner
// write, and the file is opened again only when it is the one looked at.
int openOwnForWriting(const QByteArray& name)
{
    const int look = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (look < 0) {
        errno = EACCES;
        return -1;
    }
    struct stat before = {};
    if (::fstat(look, &before) != 0 || !S_ISREG(before.st_mode) || before.st_uid != ::geteuid()
        || ::fchmod(look, (before.st_mode & 07777) | S_IWUSR) != 0) {
        ::close(look);
        errno = EACCES;
        return -1;
    }
    ::close(look);
    const int fd = ::open(name.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat after = {};
    if (fd >= 0 && (::fstat(fd, &after) != 0 || after.st_dev != before.st_dev || after.st_ino != before.st_ino)) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

} // namespace

bool empty(const QString& path, QString* error)
{
    // nothing but the file itself: never through a link, never waiting for
    // a reader of a FIFO
    const QByteArray name = QFile::encodeName(path);
    int fd = ::open(name.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) fd = openOwnForWriting(name);
    if (fd < 0) {
        if (error) *error = systemError(path);
        return false;
    }
    struct stat st = {};
    bool done = ::fstat(fd, &st) == 0;
    if (done && !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (error) *error = path + QStringLiteral(": not a regular file");
        return false;
    }
    done = done && ::ftruncate(fd, 0) == 0 && ::fsync(fd) == 0;
    if (!done && error) *error = systemError(path);
    ::close(fd);
    return done;
}

bool replace(const QString& path, const QByteArray& data, QString* error)
{
    const QByteArray target = QFile::encodeName(path);
    // a file made anew: what an earlier end left, or a link planted under
    // that name, is never written through
    const QByteArray temporary = target + ".new";
    ::unlink(temporary.constData());
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error) *error = systemError(path + QStringLiteral(".new"));
        return false;
    }
    ::fchmod(fd, 0600);
    const bool written = writeAll(fd, data) && ::fsync(fd) == 0;
    if (!written && error) *error = systemError(path + QStringLiteral(".new"));
    ::close(fd);
    if (!written || ::rename(temporary.constData(), target.constData()) != 0) {
        if (written && error) *error = systemError(path);
        ::unlink(temporary.constData());
        return false;
    }
    syncFolder(path);
    return true;
}

namespace {

// Why a file of that name is not one this program wrote; empty when it may be.
QString notOwn(const struct stat& st, qint64 maxBytes)
{
    if (!S_ISREG(st.st_mode)) return QStringLiteral("not a regular file");
    if (st.st_uid != ::geteuid()) return QStringLiteral("owned by another user");
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return QStringLiteral("writable by other users");
    if (st.st_size > maxBytes) return QStringLiteral("larger than %1 bytes").arg(maxBytes);
    return {};
}

bool readBounded(int fd, qint64 expected, qint64 maxBytes, QByteArray& data, QString* error)
{
    data.reserve(qsizetype(std::min(expected, maxBytes)) + 1);
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        if (n == 0) return true;
        // a file that grew since it was looked at
        if (data.size() + n > maxBytes) {
            if (error) *error = QStringLiteral("larger than %1 bytes").arg(maxBytes);
            return false;
        }
        data.append(chunk, n);
    }
}

} // namespace

int openOwn(const QString& path, qint64 maxBytes, bool* missing, QString* error, qint64* size)
{
    if (missing) *missing = false;
    // not through a link, and without waiting for a writer to open a FIFO
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            if (missing) *missing = true;
            return -1;
        }
        if (error) *error = errno == ELOOP ? QStringLiteral("a link, not a file of its own") : QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    struct stat st = {};
    const QString why = ::fstat(fd, &st) != 0 ? QString::fromLocal8Bit(std::strerror(errno)) : notOwn(st, maxBytes);
    if (!why.isEmpty()) {
        ::close(fd);
        if (error) *error = why;
        return -1;
    }
    if (size) *size = st.st_size;
    return fd;
}

bool readOwn(const QString& path, qint64 maxBytes, QByteArray& data, bool* missing, QString* error)
{
    data.clear();
    bool none = false;
    qint64 size = 0;
    QString why;
    const int fd = openOwn(path, maxBytes, &none, &why, &size);
    if (missing) *missing = none;
    if (fd < 0) {
        if (!none && error) *error = why;
        return none;
    }
    readBounded(fd, size, maxBytes, data, &why);
    ::close(fd);
    if (!why.isEmpty()) {
        data.clear();
        if (error) *error = why;
        return false;
    }
    return true;
}

QString setAside(const QString& path, QString* error)
{
    const QByteArray from = QFile::encodeName(path);
    for (int n = 1; n <= 1000; ++n) {
        const QString aside = path + QStringLiteral(".unreadable") + (n > 1 ? QStringLiteral(".%1").arg(n) : QString());
        const QByteArray to = QFile::encodeName(aside);
        // never over an earlier file set aside
        int r = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
        if (r != 0 && (errno == EINVAL || errno == ENOSYS)) { // a file system without it
            struct stat st;
            if (::lstat(to.constData(), &st) == 0) continue;
            r = ::rename(from.constData(), to.constData());
        }
        if (r == 0) {
            syncFolder(path);
            return aside;
        }
        if (errno != EEXIST) break;
    }
    if (error) *error = systemError(path);
    return {};
}

bool writeAll(int fd, const QByteArray& data)
{
    qsizetype at = 0;
    while (at < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + at, size_t(data.size() - at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
    }
    return true;
}

} // namespace qr::DurableFile
