#include "platform/FileReplacement.h"

#include "common/AppException.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qr {

void throwCannotWrite(const QString& fileName, const QString& reason)
{
    throw AppException(QStringLiteral("EFCreateError"), QStringLiteral("Cannot write \"%1\". %2").arg(fileName, reason));
}

bool heldByAnotherProgram(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct flock probe{};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET; // the whole file
    bool held = ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    if (!held && ::flock(fd, LOCK_EX | LOCK_NB) != 0) held = errno == EWOULDBLOCK;
    ::close(fd); // also drops the whole-file probe lock
    return held;
}

namespace {

void checkTarget(const QString& target)
{
    const QFileInfo info(target);
    if (info.isDir()) throwCannotWrite(target, QStringLiteral("A folder of that name is in its place."));
    if (info.exists() && heldByAnotherProgram(target))
        throwCannotWrite(target, QStringLiteral("Another program holds the file; close it there and try again."));
}

// The mode a new file gets; the umask is read, not set and reset, so that
// other threads never create a file without it.
mode_t newFileMode()
{
    mode_t mask = 022;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Umask:")) mask = mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
    return 0666 & ~mask;
}

// A link is followed: the file it names is the one replaced.
QString resolved(const QString& target)
{
    const QFileInfo info(target);
    return info.isSymLink() ? info.symLinkTarget() : target;
}

} // namespace

FileReplacement::FileReplacement(const QString& target) : m_target(resolved(target))
{
    checkTarget(m_target);
    const QFileInfo info(m_target);
    m_temp = std::make_unique<QTemporaryFile>(info.absolutePath() + QStringLiteral("/.") + info.fileName()
                                              + QStringLiteral(".XXXXXX.part"));
    if (!m_temp->open()) throwCannotWrite(target, m_temp->errorString());
    m_temp->close();
}

FileReplacement::~FileReplacement() = default; // an uncommitted temporary file goes with it

QString FileReplacement::tempPath() const { return m_temp->fileName(); }

void FileReplacement::commit()
{
    checkTarget(m_target); // it may have been taken while the file was written
    const QByteArray from = QFile::encodeName(m_temp->fileName());
    const QByteArray to = QFile::encodeName(m_target);
    struct stat old{};
    const mode_t mode = ::stat(to.constData(), &old) == 0 ? (old.st_mode & 07777) : newFileMode();
    ::chmod(from.constData(), mode);
    if (::rename(from.constData(), to.constData()) != 0) throwCannotWrite(m_target, QString::fromLocal8Bit(std::strerror(errno)));
    m_temp->setAutoRemove(false);
}

} // namespace qr
