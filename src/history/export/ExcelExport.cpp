#include "history/export/ExcelExport.h"
#include "history/export/BackgroundExport.h"
#include "history/export/FileSafeText.h"
#include "history/export/WorkbookCheck.h"

#include "common/AppException.h"
#include "platform/DesktopOpen.h"
#include "platform/Dialogs.h"
#include "platform/FileReplacement.h"
#include "platform/OperatorAction.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <xlsxwriter.h>

namespace qr {

namespace {

enum class CellKind { Text, Number, Boolean, DateTime, Date, Time };

AppException workbookError(const QString& text) { return {QStringLiteral("EOleException"), text}; }

CellKind kindOf(QMetaType::Type t)
{
    switch (t) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float: return CellKind::Number;
    case QMetaType::Bool: return CellKind::Boolean;
    case QMetaType::QDateTime: return CellKind::DateTime;
    case QMetaType::QDate: return CellKind::Date;
    case QMetaType::QTime: return CellKind::Time;
    default: return CellKind::Text;
    }
}

// A field's type: the first value's that says one (an empty text or a null
// says none). Each cell is written by its own value's type where that is not
// a text, so a number below a text stays a number.
CellKind fieldKind(const ExportDataSet& data, int column, int rows)
{
    for (int r = 0; r < rows; ++r) {
        const QVariant v = data.value(r, column);
        if (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty())) continue;
        return kindOf(QMetaType::Type(v.typeId()));
    }
    return CellKind::Text;
}

struct Workbook {
    lxw_workbook* wb = nullptr;
    const ExportProgress* progress = nullptr;
    ~Workbook()
    {
        // a workbook that failed half-way is still closed (and its temp files
        // freed), unless the program ends: closing packs what was written
        if (wb && !(progress && progress->stop)) workbook_close(wb);
    }
};

void check(lxw_error e, const QString& what)
{
    if (e != LXW_NO_ERROR) throw workbookError(what + QStringLiteral(": ") + QString::fromUtf8(lxw_strerror(e)));
}

lxw_datetime lxwDateTime(const QDateTime& t)
{
    const QDate d = t.date();
    const QTime c = t.time();
    return {d.year(), d.month(), d.day(), c.hour(), c.minute(), c.second() + c.msec() / 1000.0};
}

// A sheet that cannot hold the grid is refused whole: a workbook that
// silently lacks rows or columns would pass for the complete log.
void checkSheetSize(int rows, std::size_t columns)
{
    if (columns > std::size_t(WorkbookColumnMax))
        throw workbookError(QStringLiteral("The grid has %1 columns; a workbook sheet holds at most %2. Nothing was "
                                           "written: export fewer columns, or save it as an HTML File.")
                                .arg(columns)
                                .arg(WorkbookColumnMax));
    if (rows > WorkbookRowMax - 1)
        throw workbookError(QStringLiteral("The grid has %1 rows; a workbook sheet holds at most %2 below its header "
                                           "row. Nothing was written: export a shorter period, or save it as an HTML File.")
                                .arg(rows)
                                .arg(WorkbookRowMax - 1));
}

void exportToWorkbook(const ExportDataSet& data, const std::vector<GridColumn>& columns, const QString& fileName,
                      const QString& sheetName)
{
    operatorAction([&] {
        if (QFileInfo::exists(fileName)) {
            const QString question = QStringLiteral("Do you really want to Save Data Log to ")
                                     + QFileInfo(fileName).fileName() + QLatin1Char('?');
            // the old file stays until the new one is complete
            if (Dialogs::instance().ask(question, true) != Answer::Yes) return;
        }
        QStringList fields;
        for (const GridColumn& c : columns)
            if (c.visible) fields << c.field;
        checkSheetSize(data.rowCount(), std::size_t(fields.size())); // before the rows are copied
        startExport(data, fields, fileName, [fileName, sheetName, columns](const ExportDataSet& rows, ExportProgress& progress) {
            writeWorkbook(fileName, sheetName, rows, columns, &progress);
        });
    });
}

// Excel's own limits: a longer text is cut and marked, a date outside
// 1900..9999 or a number Excel cannot hold goes in as its text.
// Characters a workbook cannot hold are replaced first, so a NUL never ends
// the text the writer is given.
QByteArray cellText(const QString& text) { return cutToWorkbookCell(fileSafeText(text)).toUtf8(); }

bool excelDate(const QDateTime& t) { return t.isValid() && t.date().year() >= 1900 && t.date().year() <= 9999; }

} // namespace

QString cutToWorkbookCell(const QString& text)
{
    if (text.size() <= WorkbookCellMax) return text;
    qsizetype keep = WorkbookCellMax - WorkbookCutMark.size();
    if (text.at(keep - 1).isHighSurrogate()) --keep; // never half a character
    return text.left(keep) + WorkbookCutMark;
}

QString workbookSheetName(const QString& name)
{
    QString out;
    for (const QChar c : name)
        if (!QStringLiteral("[]:*?/\\").contains(c)) out += c;
    while (out.startsWith(QLatin1Char('\''))) out.remove(0, 1);
    if (out.size() > WorkbookSheetNameMax) {
        qsizetype keep = WorkbookSheetNameMax;
        if (out.at(keep - 1).isHighSurrogate()) --keep;
        out.truncate(keep);
    }
    while (out.endsWith(QLatin1Char('\''))) out.chop(1);
    return out.trimmed().isEmpty() ? QStringLiteral("Sheet1") : out;
}

void writeWorkbook(const QString& fileName, const QString& requestedSheet, const ExportDataSet& data,
                   const std::vector<GridColumn>& columns, ExportProgress* progress)
{
    const QString sheetName = workbookSheetName(requestedSheet);
    std::vector<const GridColumn*> visible;
    QSet<QString> captions;
    for (const GridColumn& c : columns) {
        if (!c.visible) continue;
        if (c.caption.trimmed().isEmpty()) throw workbookError(QStringLiteral("A column without a caption cannot be exported"));
        if (captions.contains(c.caption.toLower()))
            throw workbookError(QStringLiteral("Field '%1' already exists in table '%2'.").arg(c.caption, sheetName));
        captions.insert(c.caption.toLower());
        visible.push_back(&c);
    }
    const int rows = data.rowCount();
    checkSheetSize(rows, visible.size());
    std::vector<int> fields;
    std::vector<CellKind> kinds;
    for (const GridColumn* c : visible) {
        fields.push_back(data.requireField(c->field));
        kinds.push_back(fieldKind(data, fields.back(), rows));
    }

    FileReplacement file(fileName);
    if (progress) progress->setTemporary(file.tempPath());
    const QByteArray path = QFile::encodeName(file.tempPath());
    const QByteArray tmp = QFile::encodeName(QDir::tempPath());
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE; // rows go out in order: memory stays flat for long logs
    options.tmpdir = const_cast<char*>(tmp.constData());
    Workbook book;
    book.progress = progress;
    book.wb = workbook_new_opt(path.constData(), &options);
    if (!book.wb) throwCannotWrite(fileName, QStringLiteral("The workbook could not be started."));
    const QByteArray sheet = sheetName.toUtf8();
    check(workbook_validate_sheet_name(book.wb, sheet.constData()), QStringLiteral("Sheet name ") + sheetName);
    lxw_worksheet* ws = workbook_add_worksheet(book.wb, sheet.constData());
    if (!ws) throw workbookError(QStringLiteral("Cannot add sheet ") + sheetName);
    lxw_format* dateTime = workbook_add_format(book.wb);
    format_set_num_format(dateTime, "yyyy-mm-dd hh:mm:ss");
    lxw_format* dateOnly = workbook_add_format(book.wb);
    format_set_num_format(dateOnly, "yyyy-mm-dd");
    lxw_format* timeOnly = workbook_add_format(book.wb);
    format_set_num_format(timeOnly, "hh:mm:ss");
    lxw_format* header = workbook_add_format(book.wb);
    format_set_bold(header);
    // The writer leaves out a cell of an empty text with no format, and a
    // row of them with it: a cell with a format of its own keeps the row.
    lxw_format* emptyText = workbook_add_format(book.wb);
    format_set_num_format(emptyText, "@");
    auto writeText = [&](lxw_row_t row, lxw_col_t col, const QString& text) {
        if (text.isEmpty()) return worksheet_write_blank(ws, row, col, emptyText);
        return worksheet_write_string(ws, row, col, cellText(text).constData(), nullptr);
    };

    for (std::size_t c = 0; c < visible.size(); ++c) {
        check(worksheet_write_string(ws, 0, lxw_col_t(c), cellText(visible[c]->caption).constData(), header),
              QStringLiteral("Header ") + visible[c]->caption);
        const CellKind k = kinds[c];
        const double width = k == CellKind::DateTime ? 20 : k == CellKind::Text ? 24 : 12;
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), width, nullptr);
    }
    for (int r = 0; r < rows; ++r) {
        const lxw_row_t row = lxw_row_t(r + 1);
        for (std::size_t c = 0; c < visible.size(); ++c) {
            const lxw_col_t col = lxw_col_t(c);
            const QVariant v = data.value(r, fields[c]);
            if (v.isNull()) continue; // a null field stays an empty cell
            lxw_error e = LXW_NO_ERROR;
            const CellKind own = kindOf(QMetaType::Type(v.typeId()));
            const CellKind kind = own == CellKind::Text ? kinds[c] : own;
            switch (kind) {
            case CellKind::Number: {
                bool ok = false;
                const double d = v.toDouble(&ok);
                e = ok && std::isfinite(d) ? worksheet_write_number(ws, row, col, d, nullptr)
                                           : writeText(row, col, v.toString());
                break;
            }
            case CellKind::Boolean: e = worksheet_write_boolean(ws, row, col, v.toBool(), nullptr); break;
            case CellKind::Time: {
                const QTime t = v.toTime();
                // a text that is no time is written as it stands, never left out
                e = t.isValid() ? worksheet_write_number(ws, row, col, t.msecsSinceStartOfDay() / 86400000.0, timeOnly)
                                : writeText(row, col, v.toString());
                break;
            }
            case CellKind::DateTime:
            case CellKind::Date: {
                const QDateTime t = kind == CellKind::Date ? QDateTime(v.toDate(), QTime(0, 0)) : v.toDateTime();
                if (!t.isValid()) {
                    e = writeText(row, col, v.toString());
                    break;
                }
                if (!excelDate(t)) {
                    e = writeText(row, col, DisplayTextModel::staticText(v));
                    break;
                }
                lxw_datetime x = lxwDateTime(t);
                e = worksheet_write_datetime(ws, row, col, &x, kind == CellKind::Date ? dateOnly : dateTime);
                break;
            }
            case CellKind::Text: e = writeText(row, col, v.toString()); break;
            }
            check(e, QStringLiteral("Row %1").arg(r + 1));
        }
        if (progress) progress->rowDone();
    }
    // The writer keeps the sheet in a temporary file and never says when a
    // write to it failed: a full temporary folder is found here, the rest by
    // reading the workbook back below.
    if (FILE* sheetData = ws->optimize_tmpfile) {
        errno = 0;
        if (std::fflush(sheetData) != 0 || std::ferror(sheetData))
            throwCannotWrite(fileName, QStringLiteral("The temporary folder %1 took not all of the sheet. %2")
                                           .arg(QDir::tempPath(),
                                                QString::fromLocal8Bit(std::strerror(errno ? errno : EIO))));
    }
    if (progress && progress->stop) return; // the program ends: the temporary file goes with `file`
    lxw_workbook* wb = book.wb;
    book.wb = nullptr;
    errno = 0;
    const lxw_error closed = workbook_close(wb);
    const int systemError = errno; // the cause of a zip error (a full disk, say)
    if (closed != LXW_NO_ERROR)
        throwCannotWrite(fileName, QString::fromUtf8(lxw_strerror(closed))
                                       + (systemError ? QStringLiteral(" ") + QString::fromLocal8Bit(std::strerror(systemError))
                                                      : QString()));
    if (progress && progress->stop) return;
    const QString wrong = unreadableWorkbook(file.tempPath(), progress ? &progress->stop : nullptr);
    if (!wrong.isEmpty())
        throwCannotWrite(fileName, wrong + QStringLiteral(". No spreadsheet program could open it."));
    file.commit();
}

void DBGridToExcelADO(const ExportDataSet& data, const std::vector<GridColumn>& columns, const QString& fileName,
                      const QString& sheetName)
{
    exportToWorkbook(data, columns, fileName, sheetName);
}

void JSONToExcelADO(const ExportDataSet& data, const std::vector<GridColumn>& columns, const QString& fileName,
                    const QString& sheetName)
{
    exportToWorkbook(data, columns, fileName, sheetName);
}

} // namespace qr
