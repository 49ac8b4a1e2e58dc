#include "history/export/WorkbookCheck.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <expat.h>
#include <unzip.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace qr {

namespace {

struct Zip {
    unzFile file;
    ~Zip()
    {
        if (file) unzClose(file);
    }
};

// What leaves a part short inside an intact zip.
QString shortPart(const QString& part, const QString& how)
{
    return part + QLatin1Char(' ') + how
           + QStringLiteral(" (a full disk or temporary folder, %1, does this)").arg(QDir::tempPath());
}

struct XmlParser {
    XML_Parser p = XML_ParserCreate(nullptr);
    ~XmlParser() { XML_ParserFree(p); }
};

// A sheet is the one large part, and expat would take seconds over a long
// log. What the writer puts in it is its own markup around texts already
// made safe for XML, so what can spoil it is a temporary file cut short or a
// character XML forbids: a sheet is read through once for both, and must
// end with its root's end.
class SheetScan {
public:
    void take(const char* data, int n, bool last)
    {
        m_piece.append(data, n);
        const qsizetype size = m_piece.size();
        // the last bytes wait for the next piece: a character may straddle it
        const qsizetype stop = last ? size : std::max<qsizetype>(0, size - 2);
        const auto* b = reinterpret_cast<const unsigned char*>(m_piece.constData());
        for (qsizetype i = 0; i < stop; ++i) {
            const unsigned char c = b[i];
            if (c >= 0x20 && c != 0xEF && c != 0xED) continue;
            if (c < 0x20) m_forbidden = m_forbidden || (c != '\t' && c != '\n' && c != '\r');
            else if (c == 0xEF) m_forbidden = m_forbidden || (i + 2 < size && b[i + 1] == 0xBF && (b[i + 2] == 0xBE || b[i + 2] == 0xBF));
            else m_forbidden = m_forbidden || (i + 1 < size && b[i + 1] >= 0xA0); // half of a surrogate pair
        }
        if (m_head.size() < 256) m_head.append(m_piece.left(256 - m_head.size()));
        m_tail = (m_tail + m_piece.mid(std::max<qsizetype>(0, stop - 64), std::min<qsizetype>(stop, 64))).right(64);
        m_piece.remove(0, stop);
    }
    // Empty when the sheet is whole and XML takes every character.
    QString wrong(const QString& part) const
    {
        if (m_forbidden) return part + QStringLiteral(" holds a character XML does not allow");
        if (!m_head.contains("<worksheet") || !m_tail.trimmed().endsWith("</worksheet>"))
            return shortPart(part, QStringLiteral("is cut short"));
        return {};
    }

private:
    QByteArray m_piece, m_head, m_tail;
    bool m_forbidden = false;
};

// Reads the current part whole; empty when it is whole and, for XML, well-formed.
QString checkPart(unzFile zip, const QString& part, const std::atomic<bool>* stop)
{
    if (unzOpenCurrentFile(zip) != UNZ_OK) return part + QStringLiteral(" cannot be read");
    const bool sheet = part.startsWith(QStringLiteral("xl/worksheets/")) && part.endsWith(QStringLiteral(".xml"));
    const bool xml = !sheet && (part.endsWith(QStringLiteral(".xml")) || part.endsWith(QStringLiteral(".rels")));
    XmlParser parser;
    SheetScan scan;
    std::vector<char> buffer(1 << 16);
    qint64 size = 0;
    int n = 0;
    bool wellFormed = true;
    while ((n = unzReadCurrentFile(zip, buffer.data(), unsigned(buffer.size()))) > 0) {
        if (stop && stop->load(std::memory_order_relaxed)) {
            unzCloseCurrentFile(zip);
            return part + QStringLiteral(" was not read: the program ends");
        }
        size += n;
        if (xml && wellFormed) wellFormed = XML_Parse(parser.p, buffer.data(), n, XML_FALSE) == XML_STATUS_OK;
        if (sheet) scan.take(buffer.data(), n, false);
    }
    // the library compares the checksum once the part was read to its end
    const int closed = unzCloseCurrentFile(zip);
    if (n < 0 || closed != UNZ_OK) return shortPart(part, QStringLiteral("is damaged"));
    if (size == 0) return shortPart(part, QStringLiteral("is empty"));
    if (sheet) {
        scan.take(nullptr, 0, true);
        return scan.wrong(part);
    }
    if (xml && wellFormed) wellFormed = XML_Parse(parser.p, nullptr, 0, XML_TRUE) == XML_STATUS_OK;
    if (xml && !wellFormed) {
        const XML_Error e = XML_GetErrorCode(parser.p);
        // a document that stops before its end: a part cut short
        if (e == XML_ERROR_NO_ELEMENTS || e == XML_ERROR_UNCLOSED_TOKEN || e == XML_ERROR_PARTIAL_CHAR)
            return shortPart(part, QStringLiteral("is cut short"));
        return part + QStringLiteral(" is not XML (%1 at line %2)")
                          .arg(QString::fromUtf8(XML_ErrorString(e)))
                          .arg(XML_GetCurrentLineNumber(parser.p));
    }
    return {};
}

} // namespace

QString unreadableWorkbook(const QString& path, const std::atomic<bool>* stop)
{
    if (!QFile::exists(path)) return QStringLiteral("The workbook cannot be read back: it is missing");
    Zip zip{unzOpen64(QFile::encodeName(path).constData())};
    if (!zip.file) return QStringLiteral("The workbook's table of contents is missing");
    bool sheetSeen = false;
    for (int at = unzGoToFirstFile(zip.file); at == UNZ_OK; at = unzGoToNextFile(zip.file)) {
        unz_file_info64 info{};
        char name[512] = {};
        if (unzGetCurrentFileInfo64(zip.file, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) != UNZ_OK)
            return QStringLiteral("The workbook's table of contents is damaged");
        const QString part = QString::fromUtf8(name);
        sheetSeen = sheetSeen || part.startsWith(QStringLiteral("xl/worksheets/"));
        const QString wrong = checkPart(zip.file, part, stop);
        if (!wrong.isEmpty()) return QStringLiteral("The workbook's part ") + wrong;
    }
    if (!sheetSeen) return QStringLiteral("The workbook has no sheet");
    return {};
}

} // namespace qr
