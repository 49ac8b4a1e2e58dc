#include "history/HistorySpool.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <limits>
#include <cerrno>
#include <cstdio>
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

// Each field must have the type the writer gives it: a whole number within
// int where an int goes, a text where a text goes.
bool isInt(const QJsonValue& v)
{
    if (!v.isDouble()) return false;
    const double d = v.toDouble();
    return d == std::floor(d) && d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max();
}
bool typed(const QJsonArray& a, const char* types)
{
    if (a.size() != qsizetype(std::strlen(types))) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (types[i] == 'i' ? !isInt(a[i]) : !a[i].isString()) return false;
    return true;
}

bool read(const QJsonArray& a, TagLogRow& r)
{
    if (!typed(a, "issi")) return false;
    r = {a[0].toInt(), a[1].toString(), a[2].toString(), a[3].toInt()};
    return true;
}
bool read(const QJsonArray& a, AlarmLogRow& r)
{
    if (!typed(a, "isssssiii")) return false;
    r = {a[0].toInt(),    a[1].toString(), a[2].toString(), a[3].toString(), a[4].toString(),
         a[5].toString(), a[6].toInt(),    a[7].toInt(),    a[8].toInt()};
    return true;
}
bool read(const QJsonArray& a, EventLogRow& r)
{
    if (!typed(a, "ssisi")) return false;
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
    QJsonObject marks;
    for (int t = 0; t < 3; ++t) {
        const MayHaveArrived& u = spool.mayHaveArrived[t];
        if (!u.rows) continue;
        QJsonObject entry{{QStringLiteral("rows"), qint64(u.rows)}, {QStringLiteral("after"), u.after}};
        if (u.thread) {
            entry[QStringLiteral("thread")] = u.thread;
            entry[QStringLiteral("client")] = u.client;
        }
        marks[QLatin1String(TableKey[t])] = entry;
    }
    o[QStringLiteral("unsure")] = marks;
    const QByteArray data = QJsonDocument(o).toJson(QJsonDocument::Compact);

    // a file made anew: what an earlier end left, or a link planted under
    // that name, is never written through
    const QByteArray temporary = target + ".new";
    ::unlink(temporary.constData());
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error) *error = systemError(path + QStringLiteral(".new"));
        return false;
    }
    // owner-only whatever the umask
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

bool readMayHaveArrived(const QJsonValue& v, HistorySpool& spool)
{
    if (v.isUndefined()) return true;
    if (!v.isObject()) return false;
    const QJsonObject marks = v.toObject();
    const size_t sizes[3] = {spool.tag.size(), spool.alarm.size(), spool.event.size()};
    for (int t = 0; t < 3; ++t) {
        const QJsonValue entry = marks.value(QLatin1String(TableKey[t]));
        if (entry.isUndefined()) continue;
        const QJsonObject u = entry.toObject();
        const QJsonValue rows = u.value(QStringLiteral("rows")), after = u.value(QStringLiteral("after"));
        // the connection they went out on: files of earlier runs have none
        const QJsonValue thread = u.value(QStringLiteral("thread")), client = u.value(QStringLiteral("client"));
        const auto whole = [](const QJsonValue& n) { return n.isDouble() && n.toDouble() >= 0 && n.toDouble() == double(n.toInteger()); };
        if (!entry.isObject() || !whole(rows) || !whole(after)) return false;
        if (thread.isUndefined() != client.isUndefined() || (!thread.isUndefined() && (!whole(thread) || !client.isString())))
            return false;
        spool.mayHaveArrived[t].rows = std::min<size_t>(sizes[t], size_t(rows.toInteger()));
        spool.mayHaveArrived[t].after = after.toInteger();
        spool.mayHaveArrived[t].thread = thread.toInteger();
        spool.mayHaveArrived[t].client = client.toString();
    }
    return true;
}

} // namespace

bool HistorySpool::load(const QString& path, HistorySpool& spool, QString* error, qint64 maxBytes)
{
    spool = {};
    // not through a link, and without waiting for a writer to open a FIFO
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return true;
        if (error) *error = errno == ELOOP ? QStringLiteral("a link, not a file of its own") : QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat st = {};
    QString why = ::fstat(fd, &st) != 0 ? QString::fromLocal8Bit(std::strerror(errno)) : notOwn(st, maxBytes);
    QByteArray data;
    if (why.isEmpty()) readBounded(fd, st.st_size, maxBytes, data, &why);
    ::close(fd);
    if (!why.isEmpty()) {
        if (error) *error = why;
        return false;
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(data, &parse);
    if (!doc.isObject()) {
        // A file that parses but is no object (an array) has no parse error
        // to tell, and a lone text or number is refused as an "illegal
        // value", which does not say what is wrong: both are told alike.
        const bool lone = parse.error != QJsonParseError::NoError
                          && QJsonDocument::fromJson('[' + data + ']').isArray();
        if (error)
            *error = parse.error != QJsonParseError::NoError && !lone
                         ? parse.errorString()
                         : QStringLiteral("its top level is not a JSON object of tables");
        return false;
    }
    const QJsonObject o = doc.object();
    if (!readRows(o.value(QLatin1String(TableKey[0])), spool.tag) || !readRows(o.value(QLatin1String(TableKey[1])), spool.alarm)
        || !readRows(o.value(QLatin1String(TableKey[2])), spool.event) || !readMayHaveArrived(o.value(QStringLiteral("unsure")), spool)) {
        spool = {};
        if (error) *error = QStringLiteral("a row is not as written");
        return false;
    }
    return true;
}

QString HistorySpool::setAside(const QString& path, QString* error)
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

} // namespace qr
