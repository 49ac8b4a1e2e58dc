#include "history/HistorySpool.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qr {

namespace {

const char* const TableKey[] = {"taglog", "alarmlog", "tagevent"};

QJsonArray rowOf(const TagLogRow& r) { return {r.ID, r.DataDateTime, r.DataValue, r.PostToServer}; }
QJsonArray rowOf(const AlarmLogRow& r)
{
    return {r.ID, r.AlarmDateTime, r.DataValue, r.LowLimit, r.HighLimit, r.AlarmMessage, r.AlarmFlag, r.AlarmPriority,
            r.PostToServer};
}
QJsonArray rowOf(const EventLogRow& r) { return {r.EventName, r.DataDateTime, r.ID, r.DataValue, r.PostToServer}; }

bool read(const QJsonArray& a, TagLogRow& r)
{
    if (a.size() != 4) return false;
    r = {a[0].toInt(), a[1].toString(), a[2].toString(), a[3].toInt()};
    return true;
}
bool read(const QJsonArray& a, AlarmLogRow& r)
{
    if (a.size() != 9) return false;
    r = {a[0].toInt(),    a[1].toString(), a[2].toString(), a[3].toString(), a[4].toString(),
         a[5].toString(), a[6].toInt(),    a[7].toInt(),    a[8].toInt()};
    return true;
}
bool read(const QJsonArray& a, EventLogRow& r)
{
    if (a.size() != 5) return false;
    r = {a[0].toString(), a[1].toString(), a[2].toInt(), a[3].toString(), a[4].toInt()};
    return true;
}

template <class Row>
QJsonArray rowsOf(const std::vector<Row>& rows)
{
    QJsonArray out;
    for (const Row& r : rows) out.append(rowOf(r));
    return out;
}

template <class Row>
bool readRows(const QJsonValue& v, std::vector<Row>& out)
{
    if (!v.isUndefined() && !v.isArray()) return false;
    const QJsonArray rows = v.toArray();
    out.reserve(size_t(rows.size()));
    for (const QJsonValue& r : rows) {
        Row row;
        if (!r.isArray() || !read(r.toArray(), row)) return false;
        out.push_back(std::move(row));
    }
    return true;
}

QString systemError(const QString& what) { return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)); }

// The rename is only lasting once the folder's entry is on disk too.
void syncFolder(const QString& path)
{
    const int dir = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (dir < 0) return;
    ::fsync(dir);
    ::close(dir);
}

} // namespace

QString HistorySpool::fileIn(const QString& programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("history.spool"));
}

bool HistorySpool::save(const QString& path, const HistorySpool& spool, QString* error)
{
    const QByteArray target = QFile::encodeName(path);
    if (spool.empty()) {
        if (::unlink(target.constData()) != 0 && errno != ENOENT) {
            if (error) *error = systemError(path);
            return false;
        }
        syncFolder(path);
        return true;
    }
    QJsonObject o;
    o[QLatin1String(TableKey[0])] = rowsOf(spool.tag);
    o[QLatin1String(TableKey[1])] = rowsOf(spool.alarm);
    o[QLatin1String(TableKey[2])] = rowsOf(spool.event);
    QJsonObject unsure;
    for (int t = 0; t < 3; ++t)
        if (spool.unsure[t].rows)
            unsure[QLatin1String(TableKey[t])] =
                QJsonObject{{QStringLiteral("rows"), qint64(spool.unsure[t].rows)}, {QStringLiteral("after"), spool.unsure[t].after}};
    o[QStringLiteral("unsure")] = unsure;
    const QByteArray data = QJsonDocument(o).toJson(QJsonDocument::Compact);

    const QByteArray temporary = target + ".new";
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error) *error = systemError(path + QStringLiteral(".new"));
        return false;
    }
    // a file left by another user's umask or an older run is made owner-only too
    ::fchmod(fd, 0600);
    qint64 at = 0;
    while (at < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + at, size_t(data.size() - at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        at += n;
    }
    const bool written = at == data.size() && ::fsync(fd) == 0;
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

bool HistorySpool::load(const QString& path, HistorySpool& spool, QString* error)
{
    spool = {};
    QFile f(path);
    if (!f.exists()) return true;
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = f.errorString();
        return false;
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &parse);
    if (!doc.isObject()) {
        if (error) *error = parse.errorString();
        return false;
    }
    const QJsonObject o = doc.object();
    if (!readRows(o.value(QLatin1String(TableKey[0])), spool.tag) || !readRows(o.value(QLatin1String(TableKey[1])), spool.alarm)
        || !readRows(o.value(QLatin1String(TableKey[2])), spool.event)) {
        spool = {};
        if (error) *error = QStringLiteral("a row is not as written");
        return false;
    }
    const QJsonObject unsure = o.value(QStringLiteral("unsure")).toObject();
    const size_t sizes[3] = {spool.tag.size(), spool.alarm.size(), spool.event.size()};
    for (int t = 0; t < 3; ++t) {
        const QJsonObject u = unsure.value(QLatin1String(TableKey[t])).toObject();
        spool.unsure[t].rows = std::min<size_t>(sizes[t], size_t(std::max<qint64>(0, u.value(QStringLiteral("rows")).toInteger())));
        spool.unsure[t].after = u.value(QStringLiteral("after")).toInteger();
    }
    return true;
}

} // namespace qr
