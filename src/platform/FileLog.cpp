#include "platform/FileLog.h"

#include "platform/Clock.h"
#include "text/DateTimeFormat.h"

#include <QDir>
#include <QFile>

namespace qr {

namespace {
QString g_path;
}

void FileLog::open(const QString& programFolder, const QString& programName)
{
    QDir dir(programFolder);
    dir.mkpath(QStringLiteral("LOG"));
    g_path = dir.filePath(QStringLiteral("LOG/") + programName + QStringLiteral(".log"));
}

void FileLog::close() { g_path.clear(); }
bool FileLog::isOpen() { return !g_path.isEmpty(); }
QString FileLog::path() { return g_path; }

void FileLog::write(const QString& text)
{
    if (g_path.isEmpty()) return;
    QFile f(g_path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    const QString stamp = FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), Clock::instance().now());
    f.write((stamp + QStringLiteral("; ") + text + QLatin1Char('\n')).toUtf8());
}

QString FileLog::name(const QString& text)
{
    return text.size() > NameLength ? text.left(NameLength) + QStringLiteral("...") : text;
}

} // namespace qr
