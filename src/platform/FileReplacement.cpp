#include "platform/FileReplacement.h"

#include "common/AppException.h"

#include <QDir>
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
    if (!info.exists()) return;
    // a file its owner made read-only is not replaced behind its back, not
    // even by root, whom access() lets write anything: its mode says so too
    const QByteArray name = QFile::encodeName(target);
    struct stat st{};
    const bool noWriteBit = ::stat(name.constData(), &st) == 0 && (st.st_mode & 0222) == 0;
    if (noWriteBit || (::faccessat(AT_FDCWD, name.constData(), W_OK, AT_EACCESS) != 0 && errno == EACCES))
        throwCannotWrite(target, QStringLiteral("The file is read-only."));
    if (heldByAnotherProgram(target))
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

// A link is followed, through links to links: the file it names in the end
// is the one replaced, and every link stays.
QString resolved(const QString& target)
{
    QString path = target;
    for (int hops = 0; QFileInfo(path).isSymLink(); ++hops) {
        if (hops == 40) throwCannotWrite(target, QString::fromLocal8Bit(std::strerror(ELOOP)));
        path = QFileInfo(path).symLinkTarget();
    }
    return path;
}

// The hidden temporary files' names beside the target begin with this: the
// target's name, shortened so that a whole name stays within what a folder
// takes; six random characters and ".part" follow.
QString temporaryPrefix(const QFileInfo& target)
{
    QString name = target.fileName();
    while (QFile::encodeName(name).size() > 200) name.chop(name.at(name.size() - 1).isLowSurrogate() ? 2 : 1);
    return QStringLiteral(".") + name + QLatin1Char('.');
}

// Temporary files of this target that no writer holds any more (a program
// killed while it wrote) go; one that is being written is locked and stays.
void sweepLeftTemporaryFiles(const QFileInfo& target, const QString& prefix)
{
    const QDir folder(target.absolutePath());
    const QString suffix = QStringLiteral(".part");
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!name.startsWith(prefix) || !name.endsWith(suffix) || name.size() != prefix.size() + 6 + suffix.size()) continue;
        const QByteArray path = QFile::encodeName(folder.filePath(name));
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(path.constData());
        ::close(fd);
    }
}

} // namespace

FileReplacement::FileReplacement(const QString& target) : m_target(resolved(target))
{
    checkTarget(m_target);
    const QFileInfo info(m_target);
    const QString prefix = temporaryPrefix(info);
    sweepLeftTemporaryFiles(info, prefix);
    m_temp = std::make_unique<QTemporaryFile>(info.absolutePath() + QLatin1Char('/') + prefix + QStringLiteral("XXXXXX.part"));
    if (!m_temp->open()) throwCannotWrite(target, m_temp->errorString());
    m_temp->close();
    // a file Qt could not give a name is of no use to the writers, which open it by name
    if (m_temp->fileName().isEmpty()) throwCannotWrite(target, QStringLiteral("No temporary file can be made beside it."));
    // held while this object lives, so that no other export sweeps it away
    m_lock = ::open(QFile::encodeName(m_temp->fileName()).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (m_lock >= 0) ::flock(m_lock, LOCK_EX | LOCK_NB);
}

FileReplacement::~FileReplacement()
{
    m_temp.reset(); // an uncommitted temporary file goes with it
    if (m_lock >= 0) ::close(m_lock);
}

QString FileReplacement::tempPath() const { return m_temp->fileName(); }

void FileReplacement::commit()
{
    checkTarget(m_target); // it may have been taken while the file was written
    const QByteArray from = QFile::encodeName(m_temp->fileName());
    const QByteArray to = QFile::encodeName(m_target);
    struct stat old{};
    const bool replaces = ::stat(to.constData(), &old) == 0;
    // a replaced file keeps its owner and group where this user may give
    // them (a file shared in a group stays readable to that group), then its mode
    if (replaces && ::chown(from.constData(), old.st_uid, old.st_gid) != 0)
        (void)::chown(from.constData(), uid_t(-1), old.st_gid);
    ::chmod(from.constData(), replaces ? (old.st_mode & 07777) : newFileMode());
    if (::rename(from.constData(), to.constData()) != 0) throwCannotWrite(m_target, QString::fromLocal8Bit(std::strerror(errno)));
    m_temp->setAutoRemove(false);
}

} // namespace qr
