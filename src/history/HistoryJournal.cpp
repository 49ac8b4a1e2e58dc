#include "history/HistoryJournal.h"

#include "platform/DurableFile.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <chrono>
#include <fcntl.h>
#include <unistd.h>

namespace qr {

namespace {

// Lines: {"journal":name} first; {"t":table,"r":[fields]} a row;
// {"t":table,"gap":n} n positions of rows dropped at the queue's bound
// before they were handed over; {"left":[n0,n1,n2]} the first n rows of
// each table (counted from the file's first, gaps included) left the queue;
// {"out":[at,rows,after,thread,client],"t":table} the rows of the table from
// position at on (below 0: rows queued before the file's first) went out
// and may have arrived (MayHaveArrived), the table's last such line counting.
QByteArray lineOf(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n'; }

template <class Row>
QByteArray rowLine(int table, const Row& r)
{
    return lineOf(QJsonObject{{QStringLiteral("t"), table}, {QStringLiteral("r"), HistorySpool::fieldsOf(r)}});
}

// One line of the file. The rows, by far the most lines, are told by their
// form alone (as lineOf writes them: the keys in order), so a large file is
// gone through without each row being parsed; a row is parsed once it is taken.
struct Entry {
    enum Kind { Name, Left, Gap, Row, Out, Bad } kind = Bad;
    int table = -1;
    qint64 gap = 0;
    quint64 left[3] = {0, 0, 0};
    QString name;
    qint64 at = 0;
    MayHaveArrived out;
};

QByteArray outLineOf(int table, qint64 at, const MayHaveArrived& m)
{
    return lineOf(QJsonObject{{QStringLiteral("t"), table},
                              {QStringLiteral("out"), QJsonArray{at, qint64(m.rows), m.after, m.thread, m.client}}});
}

bool readOut(const QJsonValue& v, Entry& e)
{
    const QJsonArray a = v.toArray();
    const auto whole = [](const QJsonValue& n) { return n.isDouble() && n.toDouble() == double(n.toInteger()); };
    // positions and counts past what a file of rows can hold are no mark
    // of ours (and would overflow where a mark's end is reckoned)
    constexpr qint64 Far = qint64(1) << 50;
    if (a.size() != 5 || !whole(a[0]) || !whole(a[1]) || !whole(a[2]) || !whole(a[3]) || !a[4].isString() || a[1].toInteger() < 0
        || a[1].toInteger() > Far || a[0].toInteger() > Far || a[0].toInteger() < -Far)
        return false;
    e.at = a[0].toInteger();
    e.out = {size_t(a[1].toInteger()), a[2].toInteger(), a[3].toInteger(), a[4].toString()};
    return true;
}

Entry entryOf(QByteArrayView line)
{
    Entry e;
    static constexpr QByteArrayView RowStart("{\"r\":[");
    static constexpr QByteArrayView TableAt(",\"t\":");
    if (line.startsWith(RowStart) && line.size() >= RowStart.size() + TableAt.size() + 3 && line.endsWith("}\n")) {
        const QByteArrayView tail = line.sliced(line.size() - TableAt.size() - 3);
        const char t = tail[TableAt.size()];
        if (tail.startsWith(TableAt) && t >= '0' && t <= '2' && line[line.size() - TableAt.size() - 4] == ']') {
            e.kind = Entry::Row;
            e.table = t - '0';
            return e;
        }
    }
    const QJsonObject o = QJsonDocument::fromJson(line.toByteArray()).object();
    const QJsonValue t = o.value(QStringLiteral("t"));
    e.table = t.isDouble() ? t.toInt(-1) : -1;
    if (o.contains(QStringLiteral("journal"))) {
        e.kind = Entry::Name;
        e.name = o.value(QStringLiteral("journal")).toString();
    } else if (o.contains(QStringLiteral("left"))) {
        e.kind = Entry::Left;
        const QJsonArray left = o.value(QStringLiteral("left")).toArray();
        for (int i = 0; i < 3 && i < left.size(); ++i) e.left[i] = quint64(std::max<qint64>(0, left[i].toInteger()));
    } else if (e.table >= 0 && e.table < 3 && o.contains(QStringLiteral("out"))) {
        if (readOut(o.value(QStringLiteral("out")), e)) e.kind = Entry::Out;
    } else if (e.table >= 0 && e.table < 3 && o.contains(QStringLiteral("gap"))) {
        e.kind = Entry::Gap;
        e.gap = std::max<qint64>(0, o.value(QStringLiteral("gap")).toInteger());
    } else if (e.table >= 0 && e.table < 3 && o.value(QStringLiteral("r")).isArray()) {
        e.kind = Entry::Row;
    }
    return e;
}

// Each whole line of the file in turn, read a piece at a time (a last line
// an end cut short is not one).
template <class Each>
bool eachLine(int fd, Each&& each, QString& why)
{
    QByteArray piece(1 << 20, Qt::Uninitialized);
    QByteArray rest;
    for (;;) {
        const ssize_t n = ::read(fd, piece.data(), size_t(piece.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        if (n == 0) return true;
        const QByteArrayView read(piece.constData(), n);
        qsizetype at = 0;
        for (qsizetype end; (end = read.indexOf('\n', at)) >= 0; at = end + 1) {
            if (rest.isEmpty()) {
                each(read.sliced(at, end - at + 1));
            } else {
                rest += read.sliced(at, end - at + 1);
                each(QByteArrayView(rest));
                rest.clear();
            }
        }
        rest += read.sliced(at);
    }
}

// The file as read: per table, each position's row line (empty for a gap or
// a row not as written), and how many left the queue.
struct Read {
    QString name;
    std::vector<QByteArray> rows[3];
    quint64 left[3] = {0, 0, 0};
    int bad = 0;
};

Read parse(const QByteArray& data)
{
    Read out;
    qsizetype at = 0;
    for (qsizetype end; (end = data.indexOf('\n', at)) >= 0; at = end + 1) {
        const QByteArrayView line = QByteArrayView(data).sliced(at, end - at + 1);
        const Entry e = entryOf(line);
        switch (e.kind) {
        case Entry::Name: out.name = e.name; break;
        case Entry::Left:
            for (int i = 0; i < 3; ++i) out.left[i] = std::max(out.left[i], e.left[i]);
            break;
        case Entry::Gap: out.rows[e.table].resize(out.rows[e.table].size() + size_t(e.gap)); break;
        case Entry::Row: out.rows[e.table].push_back(line.toByteArray()); break;
        case Entry::Out: break;
        case Entry::Bad: ++out.bad; break;
        }
    }
    return out;
}

template <class Row>
bool takeRow(const QByteArray& line, std::vector<Row>& into)
{
    Row row;
    if (!HistorySpool::readFields(QJsonDocument::fromJson(line).object().value(QStringLiteral("r")).toArray(), row)) return false;
    into.push_back(std::move(row));
    return true;
}

} // namespace

HistoryJournal::HistoryJournal(QString path) : m_path(std::move(path)) {}

HistoryJournal::~HistoryJournal()
{
    if (m_thread.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            if (m_finish == Finish::No) m_finish = Finish::Keep;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    if (m_fd >= 0) ::close(m_fd);
}

QString HistoryJournal::fileBeside(const QString& spoolFile)
{
    if (spoolFile.isEmpty()) return {};
    return QFileInfo(spoolFile).dir().filePath(QStringLiteral("history.journal"));
}

void HistoryJournal::load(const QString& keptInSpool, HistorySpool& waiting, QStringList& lines, qint64 maxBytes,
                          const size_t room[3], quint64 dropped[3])
{
    if (m_path.isEmpty()) return;
    bool missing = false;
    QString why;
    const int fd = DurableFile::openOwn(m_path, maxBytes, &missing, &why);
    // Gone through a piece at a time, keeping of each table only the last
    // rows its queue has room for (it would drop the older ones at once):
    // a large file costs the start the time to read it, not its size in memory.
    QString name;
    quint64 count[3] = {0, 0, 0}, left[3] = {0, 0, 0};
    std::deque<std::pair<quint64, QByteArray>> last[3];
    std::vector<std::pair<quint64, quint64>> pushedOut[3]; // runs of positions whose rows had no room
    Entry out[3];                                           // each table's last rows gone out
    int bad = 0;
    const auto each = [&](QByteArrayView line) {
        Entry e = entryOf(line);
        switch (e.kind) {
        case Entry::Name: name = std::move(e.name); break;
        case Entry::Left:
            for (int t = 0; t < 3; ++t) left[t] = std::max(left[t], e.left[t]);
            break;
        case Entry::Gap: count[e.table] += quint64(e.gap); break;
        case Entry::Row: {
            const int t = e.table;
            const quint64 at = count[t]++;
            if (at < left[t] || room[t] == 0) break;
            last[t].emplace_back(at, line.toByteArray());
            // rows marked since need no room
            while (!last[t].empty() && last[t].front().first < left[t]) last[t].pop_front();
            if (last[t].size() <= room[t]) break;
            const quint64 out = last[t].front().first;
            last[t].pop_front();
            if (!pushedOut[t].empty() && pushedOut[t].back().second == out) ++pushedOut[t].back().second;
            else pushedOut[t].emplace_back(out, out + 1);
            break;
        }
        case Entry::Out: out[e.table] = std::move(e); break;
        case Entry::Bad: ++bad; break;
        }
    };
    bool read = false;
    if (fd >= 0) {
        read = eachLine(fd, each, why);
        ::close(fd);
    }
    if (missing) return;
    if (!read) {
        // kept for a person to look at: the new journal must not write over it
        QString asideWhy;
        const QString aside = DurableFile::setAside(m_path, &asideWhy);
        lines << (aside.isEmpty() ? QStringLiteral("History rows of an abrupt end cannot be read (%1); the file cannot be set "
                                                   "aside (%2) and is not taken")
                                        .arg(why, asideWhy)
                                  : QStringLiteral("History rows of an abrupt end cannot be read (%1); the file is kept as %2")
                                        .arg(why, aside));
        return;
    }
    // the quit kept all of these in the spool file, then ended before it removed this one
    if (!name.isEmpty() && name == keptInSpool) return;
    size_t taken = 0;
    for (int t = 0; t < 3; ++t) {
        // the rows taken that went out last: the first of them, as the queue
        // sends them from its front
        const qint64 outEnd = out[t].at + qint64(out[t].out.rows);
        size_t unsure = 0;
        for (const auto& [at, line] : last[t]) {
            if (at < left[t]) continue;
            const bool ok = t == 0 ? takeRow(line, waiting.tag) : t == 1 ? takeRow(line, waiting.alarm) : takeRow(line, waiting.event);
            if (!ok) {
                ++bad;
                continue;
            }
            if (qint64(at) < outEnd) ++unsure;
            m_rowsLoaded += line;
            ++taken;
        }
        waiting.mayHaveArrived[t] = out[t].out.atMost(unsure);
        for (const auto& [from, to] : pushedOut[t]) dropped[t] += to > left[t] ? to - std::max(from, left[t]) : 0;
    }
    if (taken > 0)
        lines << QStringLiteral("History rows of an abrupt end taken from %1: %2").arg(m_path).arg(taken);
    if (bad > 0) lines << QStringLiteral("History rows of an abrupt end not as written, left out: %1").arg(bad);
}

void HistoryJournal::begin(const quint64 base[3], const quint64 markFrom[3], const MayHaveArrived mark[3], QStringList& lines)
{
    if (m_path.isEmpty()) return;
    m_name = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // the rows load() took, in the order of the tables: each table's are
    // the first of its queue from base[t] on
    QByteArray fresh = lineOf(QJsonObject{{QStringLiteral("journal"), m_name}}) + std::exchange(m_rowsLoaded, {});
    for (int t = 0; t < 3; ++t) {
        m_out[t] = {markFrom[t], mark[t]};
        if (mark[t].rows) fresh += outLineOf(t, qint64(markFrom[t]) - qint64(base[t]), mark[t]);
    }
    QString error;
    if (!DurableFile::replace(m_path, fresh, &error)) {
        lines << QStringLiteral("History rows cannot be kept against an abrupt end (%1)").arg(error);
        return;
    }
    for (int t = 0; t < 3; ++t) m_base[t] = m_end[t] = m_marked[t] = base[t];
    // the rows taken count from base on; their number is in the file
    const Read read = parse(fresh);
    for (int t = 0; t < 3; ++t) m_end[t] = base[t] + read.rows[t].size();
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (m_fd < 0) {
        lines << QStringLiteral("History rows cannot be kept against an abrupt end (%1)").arg(DurableFile::systemError(m_path));
        return;
    }
    m_bytes = fresh.size();
    m_thread = std::thread([this] { run(); });
}

void HistoryJournal::post(Post p)
{
    if (!m_thread.joinable()) return;
    {
        std::lock_guard lock(m_mutex);
        if (m_finish != Finish::No) return;
        m_posts.push_back(std::move(p));
    }
    m_wake.notify_one();
}

void HistoryJournal::goingOut(int table, quint64 from, const MayHaveArrived& mark)
{
    if (!m_thread.joinable()) return;
    std::unique_lock lock(m_mutex);
    if (m_finish != Finish::No || m_ended) return;
    Post p;
    p.outTable = table;
    p.outFrom = from;
    p.outMark = mark;
    const quint64 number = p.outNumber = ++m_outsAsked;
    m_posts.push_back(std::move(p));
    m_wake.notify_one();
    m_written.wait(lock, [&] { return m_outsDone >= number || m_ended; });
}

void HistoryJournal::finish(bool kept)
{
    if (!m_thread.joinable()) {
        if (kept && !m_path.isEmpty()) DurableFile::remove(m_path, nullptr);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_finish = kept ? Finish::Remove : Finish::Keep;
    }
    m_wake.notify_all();
    m_thread.join();
}

bool HistoryJournal::waitWritten(int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    return m_written.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_posts.empty() && !m_busy; });
}

void HistoryJournal::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        const auto due = [this] { return !m_posts.empty() || m_finish != Finish::No; };
        if (!m_missing) {
            m_wake.wait(lock, due);
        } else if (!m_wake.wait_for(lock, RetryAfter, due)) {
            // nothing queued or left meanwhile: the rows the file misses still wait
            m_wantAll = true;
            continue;
        }
        if (m_posts.empty()) break;
        // everything handed over so far goes out in one write and one sync
        std::deque<Post> posts = std::exchange(m_posts, {});
        m_busy = true;
        lock.unlock();
        quint64 outs = 0;
        for (const Post& p : posts) {
            write(p);
            outs = std::max(outs, p.outNumber);
        }
        if (m_fd >= 0) ::fdatasync(m_fd);
        compact();
        lock.lock();
        m_busy = false;
        m_outsDone = std::max(m_outsDone, outs);
        m_written.notify_all();
    }
    const Finish finish = m_finish;
    m_ended = true;
    m_written.notify_all();
    lock.unlock();
    if (finish == Finish::Remove) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
        DurableFile::remove(m_path, nullptr);
    }
}

bool HistoryJournal::append(const QByteArray& lines)
{
    if (lines.isEmpty()) return true;
    // not opened again after a rewrite: tried again with the next rows
    if (m_fd < 0) m_fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (m_fd < 0) {
        failed(DurableFile::systemError(m_path));
        return false;
    }
    if (DurableFile::writeAll(m_fd, lines)) {
        m_bytes += lines.size();
        return true;
    }
    const QString why = DurableFile::systemError(m_path);
    // a line cut by a full disk would run into the next one, and every
    // later row would be read at another position
    if (::ftruncate(m_fd, m_bytes) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    failed(why);
    return false;
}

// The file misses the rows of a write that failed: they still wait in the
// queues, so it takes them again, all that wait, once the main thread hands
// them over (asked no more than once in RetryAfter while the disk stays full).
void HistoryJournal::failed(const QString& why)
{
    m_missing = true;
    m_failedAt = std::chrono::steady_clock::now();
    std::lock_guard lock(m_mutex);
    if (!m_said) m_sayLine = QStringLiteral("History rows cannot be kept against an abrupt end (%1)").arg(why);
    m_said = true;
}

bool HistoryJournal::takeTrouble(QString& line)
{
    std::lock_guard lock(m_mutex);
    line = std::exchange(m_sayLine, {});
    return std::exchange(m_wantAll, false);
}

QByteArray HistoryJournal::outLine(int table) const
{
    const Out& o = m_out[table];
    return o.mark.rows ? outLineOf(table, qint64(o.from) - qint64(m_base[table]), o.mark) : QByteArray();
}

// Kept in memory whatever happens: a file that misses rows (a full disk)
// takes the marks again once it is whole.
void HistoryJournal::writeOut(const Post& p)
{
    m_out[p.outTable] = {p.outFrom, p.outMark};
    if (!m_missing) append(outLine(p.outTable));
}

void HistoryJournal::write(const Post& p)
{
    if (p.outTable >= 0) {
        writeOut(p);
        return;
    }
    if (m_missing && !p.all) {
        // rows after those the file misses would take their positions
        if (std::chrono::steady_clock::now() - m_failedAt >= RetryAfter) {
            m_failedAt = std::chrono::steady_clock::now();
            std::lock_guard lock(m_mutex);
            m_wantAll = true;
        }
        return;
    }
    // counted as in the file only once they are
    quint64 end[3] = {m_end[0], m_end[1], m_end[2]};
    quint64 marked[3] = {m_marked[0], m_marked[1], m_marked[2]};
    QByteArray out;
    const auto rows = [&](int t, const auto& list) {
        // rows dropped at the bound (or written) before they were handed over hold their positions
        if (p.from[t] > end[t]) out += lineOf(QJsonObject{{QStringLiteral("t"), t}, {QStringLiteral("gap"), qint64(p.from[t] - end[t])}});
        end[t] = std::max(end[t], p.from[t]);
        // rows the file has already (all of them handed over again) are not written twice
        const size_t skip = size_t(std::min<quint64>(end[t] - p.from[t], list.size()));
        for (size_t i = skip; i < list.size(); ++i) out += rowLine(t, list[i]);
        end[t] += list.size() - skip;
    };
    rows(0, p.tag);
    rows(1, p.alarm);
    rows(2, p.event);
    bool moved = false;
    for (int t = 0; t < 3; ++t) {
        const quint64 left = std::min(p.front[t], end[t]);
        if (left > marked[t]) {
            marked[t] = left;
            moved = true;
        }
    }
    if (moved)
        out += lineOf(QJsonObject{{QStringLiteral("left"), QJsonArray{qint64(marked[0] - m_base[0]), qint64(marked[1] - m_base[1]),
                                                                     qint64(marked[2] - m_base[2])}}});
    if (m_missing)
        for (int t = 0; t < 3; ++t) out += outLine(t);
    if (!append(out)) return;
    m_missing = false;
    std::copy(end, end + 3, m_end);
    std::copy(marked, marked + 3, m_marked);
}

// Written anew with the rows that still wait once marked rows make up most
// of the file (three in four): never for a small file, nor again before
// another megabyte was appended, so each rewrite is paid for by what was
// appended since.
void HistoryJournal::compact()
{
    if (m_fd < 0 || m_bytes < m_compactAt) return;
    quint64 left = 0, waiting = 0;
    for (int t = 0; t < 3; ++t) {
        left += m_marked[t] - m_base[t];
        waiting += m_end[t] - m_marked[t];
    }
    if (left < 3 * waiting) return;
    QByteArray data;
    bool missing = false;
    QString error;
    if (!DurableFile::readOwn(m_path, m_bytes + 1, data, &missing, &error) || missing) return;
    const Read read = parse(data);
    QByteArray fresh = lineOf(QJsonObject{{QStringLiteral("journal"), m_name}});
    quint64 gaps[3] = {0, 0, 0};
    for (int t = 0; t < 3; ++t) {
        const std::vector<QByteArray>& rows = read.rows[t];
        // positions below the mark are gone; a gap among those that wait stays one
        for (size_t i = size_t(std::min<quint64>(m_marked[t] - m_base[t], rows.size())); i < rows.size(); ++i) {
            if (rows[i].isEmpty()) {
                ++gaps[t];
                continue;
            }
            if (gaps[t]) fresh += lineOf(QJsonObject{{QStringLiteral("t"), t}, {QStringLiteral("gap"), qint64(std::exchange(gaps[t], 0))}});
            fresh += rows[i];
        }
        if (gaps[t]) fresh += lineOf(QJsonObject{{QStringLiteral("t"), t}, {QStringLiteral("gap"), qint64(gaps[t])}});
    }
    // the rows gone out that still wait, counted from the new first row
    Out out[3];
    for (int t = 0; t < 3; ++t) {
        const quint64 from = std::max(m_out[t].from, m_marked[t]);
        out[t] = {from, m_out[t].mark.less(size_t(from - m_out[t].from))};
        if (out[t].mark.rows) fresh += outLineOf(t, qint64(from - m_marked[t]), out[t].mark);
    }
    if (!DurableFile::replace(m_path, fresh, &error)) {
        // not written anew (a full disk): appends go on to the old file,
        // and the next try waits until it has grown as far again
        m_compactAt = 2 * m_bytes;
        return;
    }
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    ::close(m_fd);
    m_fd = fd; // none: opened again for the next rows (the old one writes into the file replaced)
    m_bytes = fresh.size();
    // rows that waited through it leave with the next mark: looked at again after the next megabyte
    m_compactAt = m_bytes + CompactAfterBytes;
    for (int t = 0; t < 3; ++t) {
        m_base[t] = m_marked[t];
        m_out[t] = out[t];
    }
}

} // namespace qr
