#include "history/export/WorkbookCheck.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <expat.h>
#include <unzip.h>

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

// Reads the current part whole; empty when it is whole and, for XML, well-formed.
QString checkPart(unzFile zip, const QString& part)
{
    if (unzOpenCurrentFile(zip) != UNZ_OK) return part + QStringLiteral(" cannot be read");
    const bool xml = part.endsWith(QStringLiteral(".xml")) || part.endsWith(QStringLiteral(".rels"));
    XmlParser parser;
    std::vector<char> buffer(1 << 16);
    qint64 size = 0;
    int n = 0;
    bool wellFormed = true;
    while ((n = unzReadCurrentFile(zip, buffer.data(), unsigned(buffer.size()))) > 0) {
        size += n;
        if (xml && wellFormed) wellFormed = XML_Parse(parser.p, buffer.data(), n, XML_FALSE) == XML_STATUS_OK;
    }
    // the library compares the checksum once the part was read to its end
    const int closed = unzCloseCurrentFile(zip);
    if (n < 0 || closed != UNZ_OK) return shortPart(part, QStringLiteral("is damaged"));
    if (size == 0) return shortPart(part, QStringLiteral("is empty"));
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

QString unreadableWorkbook(const QString& path)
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
        const QString wrong = checkPart(zip.file, part);
        if (!wrong.isEmpty()) return QStringLiteral("The workbook's part ") + wrong;
    }
    if (!sheetSeen) return QStringLiteral("The workbook has no sheet");
    return {};
}

} // namespace qr
