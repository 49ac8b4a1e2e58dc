#include "platform/WriteJournal.h"

#include "platform/DurableFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaType>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace qr {

namespace {

// Each value keeps its type: a number bound as a text would be stored as
// one ("77.0" in a text column), and 64-bit numbers keep every digit.
QJsonArray encode(const QVariantList& values)
{
    QJsonArray out;
    for (const QVariant& v : values) {
        if (v.isNull()) {
            out.append(QJsonArray{QStringLiteral("n")});
            continue;
        }
        switch (v.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
            out.append(QJsonArray{QStringLiteral("i"), QString::number(v.toLongLong())});
            break;
        case QMetaType::ULongLong:
        case QMetaType::ULong:
            out.append(QJsonArray{QStringLiteral("i"), QString::number(v.toULongLong())});
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            out.append(QJsonArray{QStringLiteral("d"), v.toDouble()});
            break;
        default:
            out.append(QJsonArray{QStringLiteral("s"), v.toString()});
        }
    }
    return out;
}

bool decode(const QJsonValue& j, QVariantList& out)
{
    if (!j.isArray()) return false;
    for (const QJsonValue& e : j.toArray()) {
        const QJsonArray a = e.toArray();
        const QString type = a.isEmpty() ? QString() : a[0].toString();
        if (type == u"n" && a.size() == 1) out.append(QVariant());
        else if (type == u"i" && a.size() == 2 && a[1].isString()) {
            bool ok = false;
            const qlonglong n = a[1].toString().toLongLong(&ok);
            if (!ok) return false;
            out.append(n);
        } else if (type == u"d" && a.size() == 2 && a[1].isDouble()) out.append(a[1].toDouble());
        else if (type == u"s" && a.size() == 2 && a[1].isString()) out.append(a[1].toString());
        else return false;
    }
    return true;
}

QByteArray lineOf(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n'; }

QJsonObject objectOf(const WriteJournal::Entry& e)
{
    QJsonObject o{{QStringLiteral("n"), QString::number(e.seq)},
                  {QStringLiteral("sql"), e.sql},
                  {QStringLiteral("v"), encode(e.values)},
                  {QStringLiteral("w"), e.what}};
    if (!e.key.isEmpty()) o[QStringLiteral("k")] = e.key;
    if (!e.check.isEmpty()) o[QStringLiteral("c")] = e.check;
    if (e.storedAs > 0) o[QStringLiteral("r")] = QString::number(e.storedAs);
    return o;
}

std::uint64_t seqOf(const QJsonValue& v) { return v.toString().toULongLong(); }

} // namespace

WriteJournal::WriteJournal(QString path) : m_path(std::move(path)) {}

WriteJournal::~WriteJournal()
{
    if (m_fd >= 0) ::close(m_fd);
    if (m_freshFd >= 0) ::close(m_freshFd);
}

std::vector<WriteJournal::Entry> WriteJournal::open(QStringList& lines, const std::vector<Kind>& kinds, std::size_t maxWaiting,
                                                    const std::function<bool()>& stopped)
{
    std::vector<Entry> waiting;
    if (m_path.isEmpty()) return waiting;
    QByteArray data;
    bool missing = false;
    QString why;
    if (!DurableFile::readOwn(m_path, MaxBytes, data, &missing, &why)) {
        QString asideWhy;
        const QString aside = DurableFile::setAside(m_path, &asideWhy);
        lines << QStringLiteral("Write journal %1 not read (%2): %3")
                     .arg(m_path, why, aside.isEmpty() ? QStringLiteral("left where it is, ") + asideWhy : QStringLiteral("moved to ") + aside);
        if (aside.isEmpty()) return waiting; // nothing is written through a file that is not ours
        data.clear();
    }
    // the entries in the order written; a keyed one replaces the waiting one of its key and
    // goes behind what came in between, as the queue does
    std::unordered_map<std::uint64_t, qint64> storedAs;
    std::unordered_set<std::uint64_t> stored;
    // An entry replaced by a later one of its key is only marked here and
    // dropped at the end: a file of many keys is read in one pass, not in
    // one pass over what waits for each of its lines.
    std::vector<bool> replaced;
    std::unordered_map<QString, std::size_t> lastOfKey;
    // the values each kind binds, one for each of its statement's marks
    std::vector<qsizetype> marks;
    for (const Kind& k : kinds) marks.push_back(k.sql.count(u'?'));
    qsizetype at = 0;
    int bad = 0;
    int foreign = 0;
    int lineNo = 0;
    std::uint64_t lastSeq = 0;
    bool cut = false;
    while (at < data.size()) {
        ++lineNo;
        if (stopped && (lineNo & 0xFFF) == 0 && stopped()) {
            lines << QStringLiteral("Write journal %1 not read to its end, the program ends: left for the next start").arg(m_path);
            return {};
        }
        const qsizetype end = data.indexOf('\n', at);
        if (end < 0) {
            lines << QStringLiteral("Write journal %1 ends in a part of an entry (%2 bytes, cut by an abrupt end): read up to its last whole entry")
                         .arg(m_path)
                         .arg(data.size() - at);
            cut = true;
            break;
        }
        const QJsonObject o = QJsonDocument::fromJson(data.mid(at, end - at)).object();
        at = end + 1;
        // an entry carries its statement (and may carry its noted row id,
        // "r", as a rewritten file does); the marks carry none
        if (!o.contains(QStringLiteral("sql")) && o.contains(QStringLiteral("d"))) {
            for (const QJsonValue& s : o.value(QStringLiteral("d")).toArray()) stored.insert(seqOf(s));
        } else if (!o.contains(QStringLiteral("sql")) && o.contains(QStringLiteral("r"))) {
            for (const QJsonValue& r : o.value(QStringLiteral("r")).toArray())
                storedAs[seqOf(r.toArray().at(0))] = r.toArray().at(1).toString().toLongLong();
        } else {
            Entry e;
            e.seq = seqOf(o.value(QStringLiteral("n")));
            lastSeq = std::max(lastSeq, e.seq);
            e.sql = o.value(QStringLiteral("sql")).toString();
            e.what = o.value(QStringLiteral("w")).toString();
            e.key = o.value(QStringLiteral("k")).toString();
            e.check = o.value(QStringLiteral("c")).toString();
            e.storedAs = o.value(QStringLiteral("r")).toString().toLongLong();
            if (e.seq == 0 || e.sql.isEmpty() || !decode(o.value(QStringLiteral("v")), e.values)) {
                ++bad;
                continue;
            }
            // before its key is looked at: a planted entry does not take the place of one of ours
            const auto kind = std::find_if(kinds.begin(), kinds.end(),
                                           [&e](const Kind& k) { return k.sql == e.sql && k.check == e.check; });
            if (kind != kinds.end() && e.values.size() != marks[std::size_t(kind - kinds.begin())]) {
                // ours, but not as this program writes it: it could only fail, one line each
                ++bad;
                continue;
            }
            if (kind == kinds.end()) {
                if (++foreign <= ForeignLines)
                    lines << QStringLiteral("Write journal %1: entry %2 (line %3) is no statement this program stores, left out")
                                 .arg(m_path)
                                 .arg(e.seq)
                                 .arg(lineNo);
                continue;
            }
            // the program's own texts, shared by every entry of the kind
            e.sql = kind->sql;
            e.check = kind->check;
            e.what = kind->what;
            if (!e.key.isEmpty()) {
                const auto [same, first] = lastOfKey.try_emplace(e.key, waiting.size());
                if (!first) {
                    replaced[same->second] = true;
                    same->second = waiting.size();
                }
            }
            waiting.push_back(std::move(e));
            replaced.push_back(false);
        }
    }
    if (foreign > ForeignLines)
        lines << QStringLiteral("Write journal %1: %2 more entries are no statements this program stores, left out")
                     .arg(m_path)
                     .arg(foreign - ForeignLines);
    if (bad > 0) lines << QStringLiteral("Write journal %1: %2 entries not as written, left out").arg(m_path).arg(bad);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < waiting.size(); ++i)
        if (!replaced[i] && stored.count(waiting[i].seq) == 0) waiting[kept++] = std::move(waiting[i]);
    waiting.resize(kept);
    // No more wait than the queue takes: this program never left more, and
    // every statement of this run would be dropped behind them.
    if (waiting.size() > maxWaiting) {
        lines << QStringLiteral("Write journal %1: %2 entries past the %3 that wait at most, left out")
                     .arg(m_path)
                     .arg(waiting.size() - maxWaiting)
                     .arg(maxWaiting);
        waiting.resize(maxWaiting);
    }
    for (Entry& e : waiting)
        if (const auto r = storedAs.find(e.seq); r != storedAs.end()) e.storedAs = r->second;

    // the file starts anew with what still waits, under new numbers
    QByteArray fresh;
    std::vector<std::uint64_t> written;
    for (Entry& e : waiting) {
        written.push_back(e.seq);
        e.seq = m_nextSeq++;
        fresh += lineOf(objectOf(e));
    }
    QString error;
    if (!DurableFile::replace(m_path, fresh, &error)) {
        // Not written anew (a full disk, a folder not writable): the file
        // stays as it is, and this run's lines follow its own, under its
        // numbers. Without them what this run stores would be stored again
        // at the next start.
        m_nextSeq = lastSeq + 1;
        for (std::size_t i = 0; i < waiting.size(); ++i) waiting[i].seq = written[i];
        m_fd = data.isEmpty() ? -1 : ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
        if (m_fd < 0) {
            lines << QStringLiteral("Write journal not kept: ") + error;
            return waiting;
        }
        lines << QStringLiteral("Write journal %1 not written anew, this run's lines follow its own: %2").arg(m_path, error);
        m_bytes = m_freshBytes = data.size();
        if (cut) append("\n"); // the part of an entry stays one line of its own
        return waiting;
    }
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    m_bytes = m_freshBytes = fresh.size();
    if (m_fd < 0) lines << QStringLiteral("Write journal not kept: ") + DurableFile::systemError(m_path);
    return waiting;
}

bool WriteJournal::append(const QByteArray& line)
{
    if (m_fd < 0) return false;
    m_bytes += line.size();
    if (m_rewriting) m_meanwhile += line;
    // a full disk cuts the entry, and the next start reads up to it
    return DurableFile::writeAll(m_fd, line);
}

bool WriteJournal::queued(Entry& e)
{
    e.seq = m_nextSeq++;
    return append(lineOf(objectOf(e)));
}

void WriteJournal::storedAs(const std::vector<std::pair<std::uint64_t, qint64>>& rows)
{
    if (m_fd < 0 || rows.empty()) return;
    QJsonArray r;
    for (const auto& [seq, id] : rows) r.append(QJsonArray{QString::number(seq), QString::number(id)});
    append(lineOf(QJsonObject{{QStringLiteral("r"), r}}));
}

void WriteJournal::stored(const std::vector<std::uint64_t>& seqs, bool nothingWaits)
{
    if (m_fd < 0) return;
    if (nothingWaits && !m_rewriting) {
        if (::ftruncate(m_fd, 0) == 0) {
            m_bytes = m_freshBytes = 0;
            return;
        }
    }
    if (seqs.empty()) return;
    QJsonArray d;
    for (const std::uint64_t s : seqs) d.append(QString::number(s));
    append(lineOf(QJsonObject{{QStringLiteral("d"), d}}));
}

bool WriteJournal::needsRewrite() const
{
    return m_fd >= 0 && !m_rewriting && m_bytes > RewriteAfterBytes && m_bytes > 4 * m_freshBytes;
}

void WriteJournal::beginRewrite()
{
    m_rewriting = true;
    m_meanwhile.clear();
}

bool WriteJournal::writeFresh(const std::vector<Entry>& waiting, QString* error)
{
    QByteArray fresh;
    for (const Entry& e : waiting) fresh += lineOf(objectOf(e));
    const QString temp = m_path + QStringLiteral(".new");
    const QByteArray name = QFile::encodeName(temp);
    ::unlink(name.constData()); // a link planted under that name is not written through
    m_freshFd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_freshFd < 0) {
        *error = DurableFile::systemError(temp);
        return false;
    }
    if (!DurableFile::writeAll(m_freshFd, fresh)) {
        *error = DurableFile::systemError(temp);
        ::close(m_freshFd);
        m_freshFd = -1;
        ::unlink(name.constData());
        return false;
    }
    m_freshBytes = fresh.size();
    if (::fdatasync(m_freshFd) != 0) {
        *error = DurableFile::systemError(temp);
        ::close(m_freshFd);
        m_freshFd = -1;
        ::unlink(name.constData());
        return false;
    }
    return true;
}

void WriteJournal::endRewrite(bool written)
{
    m_rewriting = false;
    const QByteArray meanwhile = std::exchange(m_meanwhile, {});
    const qint64 freshBytes = std::exchange(m_freshBytes, m_bytes);
    // a rewrite that failed (a full disk) is not tried again at every post,
    // only once the file has grown as far again
    if (!written || m_freshFd < 0) return;
    const QByteArray temp = QFile::encodeName(m_path + QStringLiteral(".new"));
    // what came while the fresh file was written follows it; the old file
    // stays whole until the rename, so an end at any moment keeps all
    if (!DurableFile::writeAll(m_freshFd, meanwhile) || ::rename(temp.constData(), QFile::encodeName(m_path).constData()) != 0) {
        ::close(m_freshFd);
        m_freshFd = -1;
        ::unlink(temp.constData());
        return;
    }
    DurableFile::syncFolder(m_path);
    ::close(m_fd);
    m_fd = std::exchange(m_freshFd, -1);
    m_freshBytes = freshBytes;
    m_bytes = freshBytes + meanwhile.size();
}

bool WriteJournal::rewrite(std::unique_lock<std::mutex>& lock, const std::vector<Entry>& waiting, QString* error)
{
    beginRewrite();
    lock.unlock();
    const bool written = writeFresh(waiting, error);
    lock.lock();
    endRewrite(written);
    return written;
}

void WriteJournal::sync()
{
    if (m_fd >= 0) ::fdatasync(m_fd);
}

} // namespace qr
