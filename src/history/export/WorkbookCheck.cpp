#include "history/export/WorkbookCheck.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <zlib.h>

namespace qr {

namespace {

quint64 le(const char* p, int bytes)
{
    quint64 v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | quint8(p[i]);
    return v;
}

struct Entry {
    QByteArray name;
    int method = 0;
    quint32 crc = 0;
    quint64 packed = 0, size = 0, offset = 0;
};

// The zip's directory: from the end record (or its zip64 form).
bool readDirectory(QFile& f, std::vector<Entry>& entries)
{
    const qint64 total = f.size();
    const qint64 tailSize = std::min<qint64>(total, 22 + 65535);
    if (!f.seek(total - tailSize)) return false;
    const QByteArray tail = f.read(tailSize);
    const qsizetype end = tail.lastIndexOf(QByteArrayView("PK\x05\x06", 4));
    if (end < 0 || end + 22 > tail.size()) return false;
    quint64 count = le(tail.constData() + end + 10, 2);
    quint64 dirSize = le(tail.constData() + end + 12, 4);
    quint64 dirOffset = le(tail.constData() + end + 16, 4);
    if (dirOffset == 0xFFFFFFFFu || count == 0xFFFFu) {
        const qsizetype locator = end - 20;
        if (locator < 0 || QByteArrayView(tail.constData() + locator, 4) != QByteArrayView("PK\x06\x07", 4)) return false;
        if (!f.seek(qint64(le(tail.constData() + locator + 8, 8)))) return false;
        const QByteArray record = f.read(56);
        if (record.size() < 56 || !record.startsWith(QByteArrayView("PK\x06\x06", 4))) return false;
        count = le(record.constData() + 32, 8);
        dirSize = le(record.constData() + 40, 8);
        dirOffset = le(record.constData() + 48, 8);
    }
    if (dirOffset + dirSize > quint64(total) || !f.seek(qint64(dirOffset))) return false;
    const QByteArray dir = f.read(qint64(dirSize));
    qsizetype at = 0;
    for (quint64 i = 0; i < count; ++i) {
        if (at + 46 > dir.size() || QByteArrayView(dir.constData() + at, 4) != QByteArrayView("PK\x01\x02", 4)) return false;
        const char* h = dir.constData() + at;
        Entry e;
        e.method = int(le(h + 10, 2));
        e.crc = quint32(le(h + 16, 4));
        e.packed = le(h + 20, 4);
        e.size = le(h + 24, 4);
        e.offset = le(h + 42, 4);
        const qsizetype nameLen = qsizetype(le(h + 28, 2)), extraLen = qsizetype(le(h + 30, 2)),
                        commentLen = qsizetype(le(h + 32, 2));
        if (at + 46 + nameLen + extraLen + commentLen > dir.size()) return false;
        e.name = dir.mid(at + 46, nameLen);
        // zip64: the values that did not fit, in this order, in the extra field 1
        for (qsizetype x = at + 46 + nameLen; x + 4 <= at + 46 + nameLen + extraLen;) {
            const int id = int(le(dir.constData() + x, 2)), len = int(le(dir.constData() + x + 2, 2));
            if (id == 1) {
                const char* v = dir.constData() + x + 4;
                const char* stop = v + len;
                for (quint64* field : {&e.size, &e.packed, &e.offset})
                    if (*field == 0xFFFFFFFFu && v + 8 <= stop) *field = le(v, 8), v += 8;
            }
            x += 4 + len;
        }
        entries.push_back(e);
        at += 46 + nameLen + extraLen + commentLen;
    }
    return true;
}

// The first element's name of an XML text.
QByteArray rootName(const QByteArray& head)
{
    qsizetype at = 0;
    while ((at = head.indexOf('<', at)) >= 0) {
        if (at + 1 < head.size() && head[at + 1] != '?' && head[at + 1] != '!') {
            qsizetype stop = at + 1;
            while (stop < head.size() && !QByteArrayView(" \t\r\n/>").contains(head[stop])) ++stop;
            return head.mid(at + 1, stop - at - 1);
        }
        ++at;
    }
    return {};
}

// Inflates one part; empty when it is whole.
QString checkEntry(QFile& f, const Entry& e, qint64 sheetRows)
{
    const QString part = QString::fromUtf8(e.name);
    if (!f.seek(qint64(e.offset))) return part + QStringLiteral(" cannot be found");
    const QByteArray local = f.read(30);
    if (local.size() < 30 || !local.startsWith(QByteArrayView("PK\x03\x04", 4))) return part + QStringLiteral(" cannot be found");
    if (!f.seek(qint64(e.offset) + 30 + qint64(le(local.constData() + 26, 2)) + qint64(le(local.constData() + 28, 2))))
        return part + QStringLiteral(" cannot be found");
    if (e.method != 0 && e.method != Z_DEFLATED) return part + QStringLiteral(" is packed in an unknown way");

    z_stream z{};
    if (e.method == Z_DEFLATED && inflateInit2(&z, -MAX_WBITS) != Z_OK) return part + QStringLiteral(" cannot be read");
    struct End {
        z_stream* z;
        bool on;
        ~End()
        {
            if (on) inflateEnd(z);
        }
    } end{&z, e.method == Z_DEFLATED};

    const bool sheet = e.name.startsWith("xl/worksheets/");
    const QByteArrayView rowTag("<row ");
    quint64 out = 0, left = e.packed;
    uLong crc = crc32(0, nullptr, 0);
    qint64 rows = 0;
    QByteArray head, tail, carry;
    bool ended = e.method == 0;
    std::vector<char> buffer(1 << 16);
    auto take = [&](const char* data, qsizetype n) {
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data), uInt(n));
        out += quint64(n);
        if (head.size() < 512) head.append(data, std::min<qsizetype>(n, 512 - head.size()));
        tail = (tail + QByteArray(data + std::max<qsizetype>(0, n - 64), std::min<qsizetype>(n, 64))).right(64);
        if (sheet) {
            // the tag may straddle two pieces: the end of the last one goes first
            const QByteArray piece = carry + QByteArray::fromRawData(data, n);
            for (qsizetype at = 0; (at = piece.indexOf(rowTag, at)) >= 0; at += rowTag.size()) ++rows;
            carry = piece.right(rowTag.size() - 1);
        }
    };
    while (left > 0 || (!ended && z.avail_in > 0)) {
        const QByteArray packed = f.read(qint64(std::min<quint64>(left, 1 << 16)));
        if (packed.isEmpty() && left > 0) return part + QStringLiteral(" is cut short");
        left -= quint64(packed.size());
        if (e.method == 0) {
            take(packed.constData(), packed.size());
            continue;
        }
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
        z.avail_in = uInt(packed.size());
        while (z.avail_in > 0 && !ended) {
            z.next_out = reinterpret_cast<Bytef*>(buffer.data());
            z.avail_out = uInt(buffer.size());
            const int r = inflate(&z, Z_NO_FLUSH);
            if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) return part + QStringLiteral(" is damaged");
            take(buffer.data(), qsizetype(buffer.size() - z.avail_out));
            if (r == Z_STREAM_END) ended = true;
            if (r == Z_BUF_ERROR && z.avail_out == buffer.size()) break;
        }
        // what remains buffered in zlib once the input is all given
        while (left == 0 && !ended) {
            z.next_out = reinterpret_cast<Bytef*>(buffer.data());
            z.avail_out = uInt(buffer.size());
            const int r = inflate(&z, Z_FINISH);
            if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) return part + QStringLiteral(" is damaged");
            take(buffer.data(), qsizetype(buffer.size() - z.avail_out));
            if (r == Z_STREAM_END) ended = true;
            else if (z.avail_out == buffer.size()) return part + QStringLiteral(" is cut short");
        }
    }
    if (!ended || out != e.size || quint32(crc) != e.crc) return part + QStringLiteral(" is damaged");
    if (out == 0) return part + QStringLiteral(" is empty");
    if (e.name.endsWith(".xml") || e.name.endsWith(".rels")) {
        const QByteArray root = rootName(head);
        if (root.isEmpty() || !tail.trimmed().endsWith("</" + root + '>')) return part + QStringLiteral(" is cut short");
    }
    if (sheet && rows != sheetRows)
        return part + QStringLiteral(" holds %1 of its %2 rows").arg(rows).arg(sheetRows);
    return {};
}

} // namespace

QString incompleteWorkbook(const QString& path, qint64 sheetRows)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("The workbook cannot be read back: ") + f.errorString();
    std::vector<Entry> entries;
    if (!readDirectory(f, entries) || entries.empty()) return QStringLiteral("The workbook's table of contents is missing");
    bool sheetSeen = false;
    for (const Entry& e : entries) {
        sheetSeen = sheetSeen || e.name.startsWith("xl/worksheets/");
        const QString wrong = checkEntry(f, e, sheetRows);
        if (!wrong.isEmpty()) return QStringLiteral("The workbook's part ") + wrong;
    }
    if (!sheetSeen) return QStringLiteral("The workbook has no sheet");
    return {};
}

} // namespace qr
