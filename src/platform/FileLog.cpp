#include "platform/FileLog.h"

#include "platform/Clock.h"
#include "text/DateTimeFormat.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qr {

namespace {
QString g_path;
} // namespace

void FileLog::open(const QString& programFolder, const QString& programName)
{
    // The log tells who did what and when: owner-only, as the databases are.
    // A folder or file left wider by an earlier version is narrowed.
    QDir dir(programFolder);
    const QByteArray folder = QFile::encodeName(dir.filePath(QStringLiteral("LOG")));
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST) dir.mkpath(QStringLiteral("LOG"));
    ::chmod(folder.constData(), 0700);
    g_path = dir.filePath(QStringLiteral("LOG/") + programName + QStringLiteral(".log"));
    ::chmod(QFile::encodeName(g_path).constData(), 0600);
}

void FileLog::close() { g_path.clear(); }
bool FileLog::isOpen() { return !g_path.isEmpty(); }
QString FileLog::path() { return g_path; }

void FileLog::write(const QString& text)
{
    if (g_path.isEmpty()) return;
    // Created owner-only, never with the umask's wider default.
    const int fd = ::open(QFile::encodeName(g_path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    QFile f;
    if (!f.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return;
    }
    const QString stamp = FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), Clock::instance().now());
    f.write((stamp + QStringLiteral("; ") + text + QLatin1Char('\n')).toUtf8());
}

QString FileLog::name(const QString& text)
{
    return text.size() > NameLength ? text.left(NameLength) + QStringLiteral("...") : text;
}

} // namespace qr
