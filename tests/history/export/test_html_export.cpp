// The HTML page of the exporter, byte for byte, and its field-list rules.
#include "ExportFixture.h"
#include "common/AppException.h"
#include "history/export/DataToHTML.h"
#include "history/export/GridExport.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QFile>

using namespace qr;
using qr::test::ExportFixture;

namespace {

// Writes the exporter's whole output into an in-memory buffer and decodes it as UTF-8, so a test
// can compare the page as a string without touching disk; the buffer has to be open for writing
// before SaveToStream is called.
QString run(TDataToHTML& html)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    html.SaveToStream(buffer);
    return QString::fromUtf8(buffer.data());
}

// The fixed head that every page in these tests starts with: CRLF line ends, an empty title, and
// the charset meta placed directly after the head tag. The default test compares it byte for byte,
// so any change to how the head is written must be made here too.
const QString kHead = QStringLiteral(
    "<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title></title>\r\n<style>table {border: 1px solid black; border-collapse: collapse; "
    "table-layout:fixed;} th, td{border: 1px solid black; width:5px; padding: 3px 3px; white-space:nowrap;}</style>\r\n"
    "</head>\r\n<body>\r\n");

} // namespace

using HtmlExport = ExportFixture;

// With no fields set, the field names of the dataset become the header cells. Header cells are
// centred and data cells are left-aligned, and the characters <, > and & in values come out as
// entities.
TEST_F(HtmlExport, DefaultsWriteTheWholePageAndEscapeValues)
{
    // A fresh exporter, so nothing left over from another test can affect the exact page compared
    // below.
    TDataToHTML html;
    html.DataSet = ExportDataSet(&model);
    const QString page = run(html);
    EXPECT_EQ(page,
              kHead + QStringLiteral("<table >\r\n  <tr>\r\n"
                                     "    <th style=\"text-align:center\" >Tanggal</th>\r\n"
                                     "    <th style=\"text-align:center\" >DataValue</th>\r\n"
                                     "    <th style=\"text-align:center\" >IsAlarm</th>\r\n"
                                     "    <th style=\"text-align:center\" >AlarmMessage</th>\r\n  </tr>\r\n"
                                     "  <tr>\r\n    <td style=\"text-align:left\">2026-12-13 08:00:05</td>\r\n"
                                     "    <td style=\"text-align:left\">12.5</td>\r\n"
                                     "    <td style=\"text-align:left\">True</td>\r\n"
                                     "    <td style=\"text-align:left\">High &lt;Level&gt; &amp; more</td>\r\n  </tr>\r\n"
                                     "  <tr>\r\n    <td style=\"text-align:left\">2026-12-13 09:30:00</td>\r\n"
                                     "    <td style=\"text-align:left\">-3</td>\r\n"
                                     "    <td style=\"text-align:left\">False</td>\r\n"
                                     "    <td style=\"text-align:left\">Acknowledged</td>\r\n  </tr>\r\n"
                                     "</table>\r\n</body>\r\n</html>"));
    EXPECT_TRUE(html.Fields.empty()) << "the list filled for the export is emptied again";
}

// A browser reads the page by the character set it declares within its first
// 1024 bytes; without one it guesses a legacy code page and garbles every
// character beyond ASCII. A long title must not push the declaration out.
TEST_F(HtmlExport, PageDeclaresTheCharacterSetItIsWrittenIn)
{
    // This row carries characters beyond ASCII, so the last check can prove that they reach the
    // output as UTF-8 bytes.
    addRow(QDateTime(QDate(2026, 12, 13), QTime(10, 0)), 1, false, QStringLiteral("Überdruck 25 °C – Kessel"));
    TDataToHTML html;
    html.DataSet = ExportDataSet(&model);
    // A title of 2000 characters would fill the first 1024 bytes by itself, so the check passes
    // only if the charset meta is written before the title.
    html.PageOptions.Title = QString(2000, QLatin1Char('T'));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    html.SaveToStream(buffer);
    const QByteArray head = buffer.data().left(1024);
    static const QRegularExpression declared(QStringLiteral("<head>\\s*<meta charset=\"utf-8\">"),
                                             QRegularExpression::CaseInsensitiveOption);
    // The head is decoded as Latin-1 so that any byte decodes. The pattern allows whitespace
    // between head and meta and ignores case.
    EXPECT_TRUE(declared.match(QString::fromLatin1(head)).hasMatch()) << head.left(200).toStdString();
    EXPECT_TRUE(buffer.data().contains(QStringLiteral("Überdruck 25 °C – Kessel").toUtf8()));
}

TEST_F(HtmlExport, CallerFieldsTitleFontAndCancelledRecords)
{
    // This exporter is reached through a reference, and the test clears its callback, title and
    // fields before it returns, so nothing set here carries over to other code that uses the same
    // instance.
    TDataToHTML& html = DataToHTML1();
    html.DataSet = ExportDataSet(&model);
    html.Title.Text = QStringLiteral("DATA LOGGER");
    // The grid columns supply the captions and the alignment. Field 2 is the alarm column, as the
    // header check below shows.
    html.setFieldsFromGrid(gridColumns());
    html.Fields[2].Save = false;
    int before = 0;
    // The counter cancels only the first record, so of the two rows only the second one (-3) is
    // written, and the record count is 1.
    html.BeforeWriteRecord = [&](bool& cancel) { cancel = ++before == 1; };
    const QString page = run(html);
    html.BeforeWriteRecord = nullptr;
    EXPECT_EQ(html.Fields.size(), 4u) << "a list filled by the caller stays";
    EXPECT_EQ(html.recordCount(), 1);
    EXPECT_TRUE(page.contains(QStringLiteral("<body>\r\n<font  size=\"4\"><b>DATA LOGGER</b></font>\r\n<table >")));
    EXPECT_TRUE(page.contains(QStringLiteral("    <th style=\"text-align:center\" ><strong>Value</strong></th>\r\n")));
    EXPECT_FALSE(page.contains(QStringLiteral("Alarm</strong>"))) << "a field not saved has no header cell";
    // The True text sits in the cancelled first row, and the False text sits in the unsaved column
    // of the second row, so no boolean text may appear at all.
    EXPECT_FALSE(page.contains(QStringLiteral("False")));
    EXPECT_FALSE(page.contains(QStringLiteral("08:00:05"))) << "the cancelled record is not written";
    // This cell is right-aligned because the grid column's alignment carries into the data cell.
    EXPECT_TRUE(page.contains(QStringLiteral("    <td style=\"text-align:right\">-3</td>\r\n")));
    html.Title.Text.clear();
    html.Fields.clear();
}

TEST_F(HtmlExport, BandAttributesAndColours)
{
    TDataToHTML html;
    html.DataSet = ExportDataSet(&model);
    // Border width and cell spacing show up as attributes on the table tag. The header colour RGB
    // 255,0,16 is written as the bgcolor #ff0010.
    html.Detail.BorderWidth = 1;
    html.Detail.CellSpacing = 0;
    html.Detail.Headers.BackColor = QColor(255, 0, 16);
    html.Title.Text = QStringLiteral("T");
    html.Title.BackColor = QColor(0, 0, 255);
    html.Title.Font.Name = QStringLiteral("Arial");
    // The combined style nests italics inside code, and the title's background is written as a
    // span around the font tag.
    html.Title.Font.Style = hfItalic | hfCode;
    const QString page = run(html);
    EXPECT_TRUE(page.contains(QStringLiteral("<table  border=\"1\" cellspacing=\"0\">\r\n")));
    EXPECT_TRUE(page.contains(QStringLiteral("<th style=\"text-align:center\"  bgcolor=\"#ff0010\">Tanggal</th>")));
    EXPECT_TRUE(page.contains(QStringLiteral(
        "<span style=\"background-color: #0000ff\"><font  face=\"Arial\"><code><i>T</i></code></font></span>\r\n")));
}

TEST_F(HtmlExport, RefusesMissingClosedAndEmptyDataSetsAndUnknownFields)
{
    TDataToHTML html;
    // Returns the message of the AppException that run throws, or an empty string when nothing is
    // thrown.
    auto failure = [&] {
        try {
            run(html);
        } catch (const AppException& e) {
            return e.message();
        }
        return QString();
    };
    EXPECT_EQ(failure(), QStringLiteral("Cannot perform this operation without a dataset"));
    // A default-constructed model counts as closed, while a model with 0 rows and 2 columns counts
    // as open but empty; each case has its own message.
    QStandardItemModel closed;
    html.DataSet = ExportDataSet(&closed);
    EXPECT_EQ(failure(), QStringLiteral("Cannot perform this operation on a closed dataset"));
    QStandardItemModel empty(0, 2);
    html.DataSet = ExportDataSet(&empty);
    EXPECT_EQ(failure(), QStringLiteral("Cannot perform this operation on an empty dataset"));
    html.DataSet = ExportDataSet(&model);
    // A field added by the caller names a column that does not exist, which makes the export fail.
    // After all these failures exporting() is false, so a throw does not leave the exporter marked
    // as busy.
    html.addField().DataField = QStringLiteral("NoSuchField");
    EXPECT_EQ(failure(), QStringLiteral("Field 'NoSuchField' not found"));
    EXPECT_FALSE(html.exporting());
}

TEST_F(HtmlExport, GridExportChoosesThePageByFilterAndReportsAnEmptyGrid)
{
    GridExportRequest request{ExportDataSet(&model), gridColumns(), QStringLiteral("ItemTag"),
                              QStringLiteral("DATA LOGGER"), dir.path()};
    // The dialog returns an .xlsx name, but filter index 2 makes the export write HTML under the
    // same base name with .html, and no .xlsx file is created.
    dialogs->files.push_back(dir.file(QStringLiteral("log.xlsx")));
    dialogs->filterIndexes.push_back(2);
    exportGrid(request);
    qr::test::exported();
    const QString page = dir.file(QStringLiteral("log.html"));
    ASSERT_TRUE(QFile::exists(page));
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("log.xlsx"))));
    EXPECT_TRUE(dialogs->showed(QStringLiteral("Export Data To ") + page + QStringLiteral(" Completed Succesfully")));
    EXPECT_EQ(desktop->opened, QStringList{page});

    // With no rows the export only reports the empty grid, and the opened list stays at the one
    // page from before.
    QStandardItemModel empty(0, 4);
    request.data = ExportDataSet(&empty);
    exportGrid(request);
    EXPECT_TRUE(dialogs->showed(QStringLiteral("There Is No Record To Export !")));
    EXPECT_EQ(desktop->opened.size(), 1);
}
