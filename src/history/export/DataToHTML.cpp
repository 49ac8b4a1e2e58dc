/*
 * Writes a grid's data set as one HTML page holding one table. SaveToFile writes into the
 * temporary path of a FileReplacement and commits it only once the page is complete and flushed.
 * SaveToStream checks the data set, then runs BeginExport, ExportRecords and EndExport, which
 * TDataToHTML overrides to write the head and header row, one table row per record, and the
 * closing tags. The font, band and detail classes turn colours, styles, sizes and margins into
 * tags and attributes, and leave out any value that is still at its default. m_stream is set only
 * while SaveToStream runs, so WriteBytes called at any other time throws.
 */
#include "history/export/DataToHTML.h"

#include "common/AppException.h"
#include "platform/FileReplacement.h"

#include <QFile>
#include <QFileInfo>

namespace qr {

namespace {

AppException exportError(const QString& text) { return {QStringLiteral("Exception"), text}; }

QString attribute(const QString& name, const QString& value)
{
    return name + QStringLiteral("=\"") + value + QLatin1Char('"');
}

// Indexed by bit position in HTMLFontStyle: bit 0 (hfBold) gives "b" and bit 13 (hfCode) gives
// "code", so the 14 entries must stay in the enum's order.
const char* const kStyleTags[] = {"b", "i", "u", "strike", "blink", "sup", "sub", "dfn", "strong", "em", "cite",
                                  "var", "kbd", "code"};
// Indexed by HTMLFontSize: fs8 gives 8 and fs36 gives 36. The 0 for fsNormal is never used,
// because pageAttributes writes a size only when it is not fsNormal.
const int kFontPoints[] = {0, 8, 10, 12, 14, 18, 24, 36};

// Right is tested before centre, so a value with both bits set gives "right"; any other alignment,
// justify included, gives "left".
QString alignName(Qt::Alignment a)
{
    if (a & Qt::AlignRight) return QStringLiteral("right");
    if (a & Qt::AlignHCenter) return QStringLiteral("center");
    return QStringLiteral("left");
}

} // namespace

// ---- TDataExport

TDataExport::~TDataExport() { Cancel(); }

void TDataExport::SaveToFile(const QString& fileName)
{
    FileReplacement target(fileName);
    QFile file(target.tempPath());
    // The file is opened on the temporary path, never on the target; a failure here names the
    // target file in the error.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) throwCannotWrite(fileName, file.errorString());
    try {
        SaveToStream(file); // QFile closes itself when it goes out of scope, also on a throw
    } catch (const AppException&) {
        // When a write failed, the error is rethrown with the target's name and the file's own
        // error text, not the stream message.
        if (file.error() != QFileDevice::NoError) throwCannotWrite(fileName, file.errorString());
        throw;
    }
    if (!file.flush()) throwCannotWrite(fileName, file.errorString());
    file.close();
    // Reached only after the writing and the flush succeed, so an export that throws never
    // replaces the target.
    target.commit();
}

void TDataExport::SaveToStream(QIODevice& stream)
{
    // All three checks run before the stream is taken, so an empty data set throws without a byte
    // written.
    if (!DataSet.exists()) throw exportError(QStringLiteral("Cannot perform this operation without a dataset"));
    if (!DataSet.isOpen()) throw exportError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    if (DataSet.rowCount() == 0) throw exportError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    m_stream = &stream;
    try {
        BeginExport();
        ExportRecords();
        EndExport();
    } catch (...) {
        m_stream = nullptr;
        m_exporting = false;
        if (m_autoFields) {
            clearFields();
            m_autoFields = false;
        }
        throw;
    }
    m_stream = nullptr;
}

void TDataExport::BeginExport()
{
    m_exporting = true;
    if (OnBeginExport) OnBeginExport();
    m_autoFields = false;
    // An empty field list is filled with every column of the data set; m_autoFields marks these
    // fields so that EndExport or a failure clears them.
    if (fieldCount() == 0) {
        for (int c = 0; c < DataSet.fieldCount(); ++c) addFieldFrom(c);
        m_autoFields = true;
    }
}

void TDataExport::ExportRecords()
{
    // the model is read by row number: the grid's current row never moves
    m_count = 0;
    const int rows = DataSet.rowCount();
    // The loop ends early when Cancel sets m_exporting to false, or when m_maxRecords is not zero
    // and that many records have been written.
    for (int row = 0; row < rows && m_exporting && (m_maxRecords == 0 || m_count < m_maxRecords); ++row) {
        bool cancel = false;
        if (BeforeWriteRecord) BeforeWriteRecord(cancel);
        // A record cancelled by BeforeWriteRecord is skipped: it is not counted and
        // AfterWriteRecord is not called for it.
        if (cancel) continue;
        WriteRecord(row);
        ++m_count;
        if (AfterWriteRecord) AfterWriteRecord();
    }
}

void TDataExport::EndExport()
{
    if (m_autoFields) {
        clearFields();
        m_autoFields = false;
    }
    if (OnEndExport) OnEndExport();
    m_exporting = false;
}

void TDataExport::WriteBytes(const QByteArray& bytes)
{
    if (!m_stream) throw exportError(QStringLiteral("Cannot perform this operation without a Stream"));
    if (m_stream->write(bytes) != bytes.size())
        throw exportError(QStringLiteral("Stream write error: ") + m_stream->errorString());
}

// ---- formatting

QString htmlColor(const QColor& c)
{
    // An invalid colour gives an empty string; QColor(255, 128, 0) gives "#ff8000", each channel
    // written as two lowercase hex digits.
    if (!c.isValid()) return {};
    return QStringLiteral("#%1%2%3")
        .arg(c.red(), 2, 16, QLatin1Char('0'))
        .arg(c.green(), 2, 16, QLatin1Char('0'))
        .arg(c.blue(), 2, 16, QLatin1Char('0'));
}

QString THTMLFont::FormatText(const QString& text) const
{
    QString out = text;
    // Each set bit wraps everything built so far, so a Style of 3 (bold and italic) turns "x" into
    // "<i><b>x</b></i>".
    for (int i = 0; i < 14; ++i) {
        if (!(Style & (1u << i))) continue;
        const QString tag = QLatin1String(kStyleTags[i]);
        out = QLatin1Char('<') + tag + QLatin1Char('>') + out + QStringLiteral("</") + tag + QLatin1Char('>');
    }
    QString attrs;
    // The size attribute is the enum's ordinal, not points: fs12 writes size="3".
    if (Size != HTMLFontSize::fsNormal) attrs += QLatin1Char(' ') + attribute(QStringLiteral("size"), QString::number(int(Size)));
    if (!Name.isEmpty()) attrs += QLatin1Char(' ') + attribute(QStringLiteral("face"), Name);
    if (Color.isValid()) attrs += QLatin1Char(' ') + attribute(QStringLiteral("color"), htmlColor(Color));
    if (!attrs.isEmpty()) out = QStringLiteral("<font ") + attrs + QLatin1Char('>') + out + QStringLiteral("</font>");
    return out;
}

QString THTMLBand::FormatText(const QString& text) const
{
    QString out = Font.FormatText(text);
    if (BackColor.isValid())
        out = QStringLiteral("<span ") + attribute(QStringLiteral("style"), QStringLiteral("background-color: ") + htmlColor(BackColor))
            + QLatin1Char('>') + out + QStringLiteral("</span>");
    return out;
}

QString THTMLBand::GetAttributes() const
{
    if (!BackColor.isValid()) return {};
    return QLatin1Char(' ') + attribute(QStringLiteral("bgcolor"), htmlColor(BackColor));
}

QString THTMLDetail::GetAttributes() const
{
    QString out = THTMLBand::GetAttributes();
    if (BorderWidth != 0) out += QLatin1Char(' ') + attribute(QStringLiteral("border"), QString::number(BorderWidth));
    if (BorderColor.isValid()) out += QLatin1Char(' ') + attribute(QStringLiteral("bordercolor"), htmlColor(BorderColor));
    // Spacing and padding are written only when they differ from the members' defaults of 2 and 1.
    if (CellSpacing != 2) out += QLatin1Char(' ') + attribute(QStringLiteral("cellspacing"), QString::number(CellSpacing));
    if (CellPadding != 1) out += QLatin1Char(' ') + attribute(QStringLiteral("cellpadding"), QString::number(CellPadding));
    return out;
}

QString THTMLPage::pageAttributes() const
{
    QString out = GetAttributes();
    if (TopMargin != 0) out += QLatin1Char(' ') + attribute(QStringLiteral("topmargin"), QString::number(TopMargin));
    if (LeftMargin != 0) out += QLatin1Char(' ') + attribute(QStringLiteral("leftmargin"), QString::number(LeftMargin));
    QStringList style;
    if (!Font.Name.isEmpty()) style << QStringLiteral("font-family: ") + Font.Name;
    // Here the page style uses points instead: fs12 gives "font-size: 12 pt".
    if (Font.Size != HTMLFontSize::fsNormal)
        style << QStringLiteral("font-size: ") + QString::number(kFontPoints[int(Font.Size)]) + QStringLiteral(" pt");
    if (Font.Color.isValid()) style << QStringLiteral("color: ") + htmlColor(Font.Color);
    if (!style.isEmpty()) out += QLatin1Char(' ') + attribute(QStringLiteral("style"), style.join(QStringLiteral("; ")));
    return out;
}

// toHtmlEscaped handles &, <, > and "; the apostrophe is replaced here as well.
QString htmlEscaped(const QString& text) { return text.toHtmlEscaped().replace(QLatin1Char('\''), QStringLiteral("&#39;")); }

QString htmlFileName(const QString& fileName)
{
    const QFileInfo f(fileName);
    // The text after the last dot is replaced: "log.xlsx" becomes "log.html", "a.b.c" becomes
    // "a.b.html", and "log" without a suffix becomes "log.html".
    const QString base = f.suffix().isEmpty() ? fileName : fileName.left(fileName.size() - f.suffix().size() - 1);
    return base + QStringLiteral(".html");
}

// ---- TDataToHTML

TDataToHTML::~TDataToHTML() = default;

// Replaces the whole list; the caption goes inside the strong tags as it stands.
void TDataToHTML::setFieldsFromGrid(const std::vector<GridColumn>& columns)
{
    Fields.clear();
    for (const GridColumn& c : columns) {
        THTMLField& f = addField();
        f.Title = QStringLiteral("<strong>") + c.caption + QStringLiteral("</strong>");
        f.Alignment = c.alignment;
        f.DataField = c.field;
        f.Save = true;
    }
}

void TDataToHTML::addFieldFrom(int column)
{
    THTMLField& f = addField();
    f.DataField = DataSet.fieldName(column);
    f.Save = true;
    f.Title = f.DataField;
    f.Alignment = DataSet.fieldAlignment(column);
}

void TDataToHTML::BeginExport()
{
    // The base runs first, so an empty field list is already filled before the header row below is
    // written from it.
    TDataExport::BeginExport();
    // The page is written in UTF-8 and says so: a browser would otherwise
    // guess a legacy code page and garble every character beyond ASCII.
    Write(QStringLiteral("<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title>") + PageOptions.Title
          + QStringLiteral("</title>\r\n<style>table {border: 1px solid black; border-collapse: collapse; "
                           "table-layout:fixed;} th, td{border: 1px solid black; width:5px; padding: 3px 3px; "
                           "white-space:nowrap;}</style>\r\n</head>\r\n"));
    Write(QStringLiteral("<body") + PageOptions.pageAttributes() + QStringLiteral(">\r\n"));
    if (!Title.Text.isEmpty()) WriteLn(Title.FormatText(Title.Text));
    Write(QStringLiteral("<table ") + Detail.GetAttributes() + QStringLiteral(">\r\n"));
    WriteLn(QStringLiteral("  <tr>"));
    for (const THTMLField& f : Fields) {
        if (!f.Save) continue;
        // Header cells are always centred, whatever the field's own alignment.
        WriteLn(QStringLiteral("    <th style=\"text-align:center\" ") + Detail.Headers.GetAttributes()
                + QLatin1Char('>') + Detail.Headers.Font.FormatText(f.Title) + QStringLiteral("</th>"));
    }
    WriteLn(QStringLiteral("  </tr>"));
}

void TDataToHTML::WriteRecord(int row)
{
    WriteLn(QStringLiteral("  <tr>"));
    for (const THTMLField& f : Fields) {
        if (!f.Save) continue;
        // The column is looked up by field name for every cell, so a field list that names a
        // column the data set lacks fails at the first row.
        const int column = DataSet.requireField(f.DataField);
        WriteLn(QStringLiteral("    <td style=\"text-align:") + alignName(f.Alignment) + QStringLiteral("\">")
                + htmlEscaped(DataSet.text(row, column)) + QStringLiteral("</td>"));
    }
    WriteLn(QStringLiteral("  </tr>"));
}

void TDataToHTML::EndExport()
{
    // The closing tags are written before the base clears the auto fields and resets m_exporting.
    Write(QStringLiteral("</table>\r\n</body>\r\n</html>"));
    TDataExport::EndExport();
}

} // namespace qr
