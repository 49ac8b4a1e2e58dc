/*
 * Writes the history rows still queued at the end into one JSON object file, and reads them back
 * only when every field has the type it was written with. save lets QJsonDocument build the small
 * part (the "unsure" marks and the journal name), cuts its closing brace and appends the three row
 * arrays as text. load parses the whole file and checks each row against a type string before
 * filling the structs, emptying the spool on any mismatch. The eachField overloads fix the field
 * order that writing and the positional reads share.
 */
#include "history/HistorySpool.h"

#include "platform/DurableFile.h"
#include "text/JsonText.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace qr {

namespace {

// The keys of the row arrays and of the "unsure" marks, indexed as mayHaveArrived is: 0 taglog, 1
// alarmlog, 2 tagevent.
const char* const TableKey[] = {"taglog", "alarmlog", "tagevent"};

// A row's fields in the order the file holds them.
template <class Each>
void eachField(const TagLogRow& r, Each&& f)
{
    // The built-in comma operator calls f left to right, which fixes the order in the file; each
    // overload's order must match the type string its read overload checks ("issi" here, "ssisi"
    // for events).
    f(r.ID), f(r.DataDateTime), f(r.DataValue), f(r.PostToServer);
}
template <class Each>
void eachField(const AlarmLogRow& r, Each&& f)
{
    f(r.ID), f(r.AlarmDateTime), f(r.DataValue), f(r.LowLimit), f(r.HighLimit), f(r.AlarmMessage), f(r.AlarmFlag),
        f(r.AlarmPriority), f(r.PostToServer);
}
template <class Each>
void eachField(const EventLogRow& r, Each&& f)
{
    f(r.EventName), f(r.DataDateTime), f(r.ID), f(r.DataValue), f(r.PostToServer);
}

template <class Row>
QJsonArray fieldsOfRow(const Row& r)
{
    QJsonArray a;
    eachField(r, [&a](const auto& v) { a.append(v); });
    return a;
}

// Ints go out as bare decimals, and texts go out between quotes after jsonEscaped, so that load's
// parser reads them back as a number and a string.
void appendField(QByteArray& out, int v) { out += QByteArray::number(v); }
void appendField(QByteArray& out, const QString& v)
{
    out += '"';
    out += jsonEscaped(v).toUtf8();
    out += '"';
}

// A table's rows as JSON text, written straight out: the quit keeps every
// waiting row this way, and a document of them all built value by value
// first cost it seconds at full queues.
template <class Row>
void appendRows(QByteArray& out, const char* key, const std::vector<Row>& rows)
{
    out += '"';
    out += key;
    out += "\":[";
    for (size_t i = 0; i < rows.size(); ++i) {
        // Two rows of one field each give "taglog":[[1],[2]]; std::exchange returns the old flag,
        // so a comma precedes every row and field but the first.
        out += i ? ",[" : "[";
        bool first = true;
        eachField(rows[i], [&](const auto& v) {
            if (!std::exchange(first, false)) out += ',';
            appendField(out, v);
        });
        out += ']';
    }
    out += ']';
}

// Each field must have the type the writer gives it: a whole number within
// int where an int goes, a text where a text goes.
bool isInt(const QJsonValue& v)
{
    // JSON numbers are doubles: 7.0 passes, 7.5 fails the floor test and 3e9 fails the range test,
    // so toInt afterwards gets a value it can take whole.
    if (!v.isDouble()) return false;
    const double d = v.toDouble();
    return d == std::floor(d) && d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max();
}
bool typed(const QJsonArray& a, const char* types)
{
    // The type string gives both the count and the kinds: "issi" takes exactly four fields (int,
    // text, text, int), and a fifth field refuses the row.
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
bool readRows(const QJsonValue& v, std::vector<Row>& out)
{
    // An absent table reads as empty, because toArray of an undefined value is an empty array; any
    // other non-array, null included, refuses the file.
    if (!v.isUndefined() && !v.isArray()) return false;
    const QJsonArray rows = v.toArray();
    out.reserve(size_t(rows.size()));
    for (const QJsonValue& r : rows) {
        Row row;
        // The first bad row ends the read; load then empties the whole spool.
        if (!r.isArray() || !read(r.toArray(), row)) return false;
        out.push_back(std::move(row));
    }
    return true;
}

} // namespace

QJsonArray HistorySpool::fieldsOf(const TagLogRow& r) { return fieldsOfRow(r); }
QJsonArray HistorySpool::fieldsOf(const AlarmLogRow& r) { return fieldsOfRow(r); }
QJsonArray HistorySpool::fieldsOf(const EventLogRow& r) { return fieldsOfRow(r); }
bool HistorySpool::readFields(const QJsonArray& a, TagLogRow& r) { return read(a, r); }
bool HistorySpool::readFields(const QJsonArray& a, AlarmLogRow& r) { return read(a, r); }
bool HistorySpool::readFields(const QJsonArray& a, EventLogRow& r) { return read(a, r); }

QString HistorySpool::fileIn(const QString& programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("history.spool"));
}

bool HistorySpool::save(const QString& path, const HistorySpool& spool, QString* error)
{
    // An empty spool leaves no file at all, rather than a file of empty tables.
    if (spool.empty()) return DurableFile::remove(path, error);
    QJsonObject marks;
    for (int t = 0; t < 3; ++t) {
        const MayHaveArrived& u = spool.mayHaveArrived[t];
        // A zero count writes no mark, and load then keeps that table's mark as its reset left it.
        if (!u.rows) continue;
        QJsonObject entry{{QStringLiteral("rows"), qint64(u.rows)}, {QStringLiteral("after"), u.after}};
        // thread and client are written together or not at all, as readMayHaveArrived requires.
        if (u.thread) {
            entry[QStringLiteral("thread")] = u.thread;
            entry[QStringLiteral("client")] = u.client;
        }
        marks[QLatin1String(TableKey[t])] = entry;
    }
    QJsonObject o{{QStringLiteral("unsure"), marks}};
    if (!spool.journal.isEmpty()) o[QStringLiteral("journal")] = spool.journal;
    // the few other entries, then the rows after them in the same object
    QByteArray data = QJsonDocument(o).toJson(QJsonDocument::Compact);
    // The compact text of an object ends in its closing brace: {"unsure":{}} becomes {"unsure":{},
    // the three arrays follow with their commas, and the brace added last closes the same object.
    data.chop(1);
    // About 96 bytes a row, so the appends below seldom have to grow the buffer.
    data.reserve(data.size() + qsizetype(spool.size()) * 96);
    appendRows(data += ',', TableKey[0], spool.tag);
    appendRows(data += ',', TableKey[1], spool.alarm);
    appendRows(data += ',', TableKey[2], spool.event);
    data += '}';
    return DurableFile::replace(path, data, error);
}

namespace {

// Must run after the rows are read, because each mark's count is clamped to the size of its table
// as read.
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
        // Takes only a non-negative whole number: toInteger gives 0 for 2.5, so the comparison
        // refuses it, and -1 fails the sign test.
        const auto whole = [](const QJsonValue& n) { return n.isDouble() && n.toDouble() >= 0 && n.toDouble() == double(n.toInteger()); };
        if (!entry.isObject() || !whole(rows) || !whole(after)) return false;
        // Files without thread and client are taken and get thread 0 and an empty client; a file
        // with only one of the two is refused.
        if (thread.isUndefined() != client.isUndefined() || (!thread.isUndefined() && (!whole(thread) || !client.isString())))
            return false;
        // A mark of rows 10 over a taglog of 4 rows is kept as 4, never past the table's end.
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
    QByteArray data;
    bool missing = false;
    if (!DurableFile::readOwn(path, maxBytes, data, &missing, error)) return false;
    if (missing) return true;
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
    // The || chain runs left to right, so the marks are read after all three tables, as their
    // clamp needs.
    if (!readRows(o.value(QLatin1String(TableKey[0])), spool.tag) || !readRows(o.value(QLatin1String(TableKey[1])), spool.alarm)
        || !readRows(o.value(QLatin1String(TableKey[2])), spool.event) || !readMayHaveArrived(o.value(QStringLiteral("unsure")), spool)) {
        spool = {};
        if (error) *error = QStringLiteral("a row is not as written");
        return false;
    }
    // A missing journal, or one that is not a text, gives an empty name.
    spool.journal = o.value(QStringLiteral("journal")).toString();
    return true;
}

QString HistorySpool::setAside(const QString& path, QString* error) { return DurableFile::setAside(path, error); }

} // namespace qr
