#include "history/export/WorkbookCheck.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QXmlStreamReader>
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

// Reads the current part whole; empty when it is whole and, for XML, well-formed.
QString checkPart(unzFile zip, const QString& part)
{
    if (unzOpenCurrentFile(zip) != UNZ_OK) return part + QStringLiteral(" cannot be read");
    const bool xml = part.endsWith(QStringLiteral(".xml")) || part.endsWith(QStringLiteral(".rels"));
    QXmlStreamReader reader;
    std::vector<char> buffer(1 << 16);
    qint64 size = 0;
    int n = 0;
    QString wrong;
    while ((n = unzReadCurrentFile(zip, buffer.data(), unsigned(buffer.size()))) > 0) {
        size += n;
        if (!xml || !wrong.isEmpty()) continue;
        reader.addData(QByteArray::fromRawData(buffer.data(), n));
        while (!reader.atEnd()) {
            reader.readNext();
            if (reader.error() == QXmlStreamReader::PrematureEndOfDocumentError) break; // wants the next piece
            if (reader.hasError()) {
                wrong = part + QStringLiteral(" is not XML (%1)").arg(reader.errorString());
                break;
            }
        }
    }
    // the library compares the checksum once the part was read to its end
    const int closed = unzCloseCurrentFile(zip);
    if (n < 0 || closed != UNZ_OK) return shortPart(part, QStringLiteral("is damaged"));
    if (!wrong.isEmpty()) return wrong;
    if (size == 0) return shortPart(part, QStringLiteral("is empty"));
    if (xml) {
        reader.addData(QByteArray()); // no more data: a document not ended is an error now
        while (!reader.atEnd() && !reader.hasError()) reader.readNext();
        if (reader.hasError() || !reader.isEndDocument()) return shortPart(part, QStringLiteral("is cut short"));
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
