/*
 * Routes a viewer's export button: exportGrid checks for rows, asks for a file, and picks the HTML
 * page, the REST-result workbook or the data-set workbook by the chosen filter and the request's
 * kind. The HTML branch fills the shared main-window exporter from the grid, then gives
 * startExport a copy whose data set becomes the rows the worker receives. Each entry runs inside
 * operatorAction.
 */
#include "history/export/GridExport.h"

#include "history/export/BackgroundExport.h"
#include "history/export/ExcelExport.h"
#include "platform/DesktopOpen.h"
#include "platform/Dialogs.h"
#include "platform/OperatorAction.h"

#include <QDir>
#include <memory>

namespace qr {

TDataToHTML& DataToHTML1()
{
    // Built once, on the first call.
    static TDataToHTML exporter = [] {
        TDataToHTML e;
        e.Title.Font.Size = HTMLFontSize::fs14;
        e.Title.Font.Style = hfBold;
        return e;
    }();
    return exporter;
}

void exportGridToHtml(const GridExportRequest& request, const QString& fileName)
{
    operatorAction([&] {
        TDataToHTML& html = DataToHTML1();
        // The exporter is shared and would otherwise keep the previous export's fields.
        html.Fields.clear();
        html.DataSet = request.data;
        html.Title.Text = request.htmlTitle;
        html.setFieldsFromGrid(request.columns);
        const QString page = htmlFileName(fileName);
        QStringList fields;
        // Only fields marked Save are passed, so only those columns are copied for the worker.
        for (const THTMLField& f : html.Fields)
            if (f.Save) fields << f.DataField;
        // the worker writes with a copy of the exporter's settings, so the
        // next export may set the main window's exporter meanwhile
        auto copy = std::make_shared<TDataToHTML>(html);
        startExport(request.data, fields, page, [copy, page](const ExportDataSet& rows, ExportProgress& progress) {
            // The rows startExport hands over replace the grid's data set, so the worker does not
            // read the live grid.
            copy->DataSet = rows;
            // Each record written counts as one row done.
            copy->AfterWriteRecord = [&progress] { progress.rowDone(); };
            copy->SaveToFile(page);
        });
    });
}

void exportGrid(const GridExportRequest& request)
{
    operatorAction([&] {
        // rowCount fetches every row of a lazy model before this answers.
        if (!request.resultGrid && request.data.rowCount() == 0) {
            Dialogs::instance().message(BoxKind::Information, NoRecordToExportText);
            return;
        }
        // Makes the program folder current again on each way out of the lambda, a cancelled dialog
        // or an exception included.
        struct RestoreFolder {
            QString folder;
            ~RestoreFolder()
            {
                if (!folder.isEmpty()) QDir::setCurrent(folder);
            }
        } restore{request.programFolder};
        // Filter 2 is the second entry of SaveToExcelFilters, the HTML page; 1 preselects the
        // workbook.
        int filter = 1;
        const QString name =
            Dialogs::instance().saveFile(SaveToExcelCaption, SaveToExcelFilters, request.programFolder, filter);
        if (name.isEmpty()) return;
        if (filter == 2) exportGridToHtml(request, name);
        else if (request.resultGrid) JSONToExcelADO(request.data, request.columns, name, request.sheetName);
        else DBGridToExcelADO(request.data, request.columns, name, request.sheetName);
    });
}

} // namespace qr
