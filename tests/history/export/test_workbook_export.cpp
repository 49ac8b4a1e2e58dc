// Workbooks written by the grid export, read back with openpyxl.
#include "ExportFixture.h"
#include "common/AppException.h"
#include "history/export/ExcelExport.h"
#include "history/export/GridExport.h"

#include <QFile>

using namespace qr;
using qr::test::ExportFixture;

using WorkbookExport = ExportFixture;

TEST_F(WorkbookExport, SheetHeaderAndTypedCells)
{
    // A column is inserted at position 1 whose last member is false. The expected rows still have
    // four columns, so this column must be left out of the sheet.
    std::vector<GridColumn> columns = gridColumns();
    columns.insert(columns.begin() + 1, {QStringLiteral("Hidden"), QStringLiteral("AlarmMessage"), Qt::AlignLeft, false});
    const QString file = dir.file(QStringLiteral("alarms.xlsx"));
    DBGridToExcelADO(ExportDataSet(&model), columns, file, QStringLiteral("AlarmLog"));
    qr::test::exported();
    EXPECT_TRUE(dialogs->showed(QStringLiteral("Export Data To ") + file + QStringLiteral(" Completed Succesfully")));
    EXPECT_EQ(desktop->opened, QStringList{file});

    // The read-back JSON lists the sheet names and the rows, and cell gives each cell as
    // type:value.
    const QJsonObject book = readWorkbook(file);
    EXPECT_EQ(book[QStringLiteral("sheets")].toArray(), QJsonArray{QStringLiteral("AlarmLog")});
    ASSERT_EQ(book[QStringLiteral("rows")].toArray().size(), 3);
    // Captions become text headers, dates are stored as date cells, and -3 reads back as the float
    // -3.0. Text is stored unescaped, unlike in the HTML page.
    const QStringList expected[] = {
        {"text:Date Time", "text:Value", "text:Alarm", "text:Message"},
        {"date:2026-12-13 08:00:05", "number:12.5", "bool:True", "text:High <Level> & more"},
        {"date:2026-12-13 09:30:00", "number:-3.0", "bool:False", "text:Acknowledged"},
    };
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(cell(book, r, c), expected[r][c]) << r << "," << c;
}

TEST_F(WorkbookExport, ExistingFileIsKeptOnNoAndReplacedOnYes)
{
    const QString file = dir.file(QStringLiteral("keep.xlsx"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // The queued No answers the overwrite prompt, so the old bytes stay in place and nothing is
    // opened.
    dialogs->answers.push_back(Answer::No);
    DBGridToExcelADO(ExportDataSet(&model), gridColumns(), file, QStringLiteral("ItemTag"));
    qr::test::exported();
    EXPECT_TRUE(dialogs->showed(QStringLiteral("Do you really want to Save Data Log to keep.xlsx?")));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
    f.close();
    EXPECT_TRUE(desktop->opened.isEmpty());

    // Yes replaces the file, and the new workbook's single sheet takes the name passed in.
    dialogs->answers.push_back(Answer::Yes);
    JSONToExcelADO(ExportDataSet(&model), gridColumns(), file, QStringLiteral("JSONGrid"));
    qr::test::exported();
    EXPECT_EQ(readWorkbook(file)[QStringLiteral("sheets")].toArray(), QJsonArray{QStringLiteral("JSONGrid")});
}

TEST_F(WorkbookExport, FailuresRaiseFromTheCopyAndTheExportSaysWhy)
{
    // A caption used twice makes the direct writeWorkbook call throw.
    std::vector<GridColumn> twice = gridColumns();
    twice[1].caption = twice[0].caption;
    EXPECT_THROW(writeWorkbook(dir.file(QStringLiteral("a.xlsx")), QStringLiteral("ItemTag"), ExportDataSet(&model), twice),
                 AppException);
    // The folder does not exist, so the export catches the failure, shows exactly one error box
    // naming the path, and opens nothing.
    const QString missing = dir.file(QStringLiteral("no/such/dir/b.xlsx"));
    DBGridToExcelADO(ExportDataSet(&model), gridColumns(), missing, QStringLiteral("ItemTag"));
    qr::test::exported();
    EXPECT_TRUE(desktop->opened.isEmpty());
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].kind, BoxKind::Error);
    EXPECT_TRUE(dialogs->shown[0].text.contains(missing)) << dialogs->shown[0].text.toStdString();
}

TEST_F(WorkbookExport, GridExportWritesTheWorkbookOnTheFirstFilter)
{
    // No filter index is queued here, so the first filter is used and a workbook is written.
    dialogs->files.push_back(dir.file(QStringLiteral("points.xlsx")));
    exportGrid({ExportDataSet(&model), gridColumns(), QStringLiteral("DataPoint"), QStringLiteral("DATA LOGGER"), dir.path()});
    qr::test::exported();
    EXPECT_EQ(readWorkbook(dir.file(QStringLiteral("points.xlsx")))[QStringLiteral("sheets")].toArray(),
              QJsonArray{QStringLiteral("DataPoint")});
}
