#include "history/export/GridExport.h"

#include "history/export/ExcelExport.h"
#include "platform/DesktopOpen.h"
#include "platform/Dialogs.h"
#include "platform/OperatorAction.h"

#include <QDir>

namespace qr {

TDataToHTML& DataToHTML1()
{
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
        html.Fields.clear();
        html.DataSet = request.data;
        html.Title.Text = request.htmlTitle;
        html.setFieldsFromGrid(request.columns);
        const QString page = htmlFileName(fileName);
        html.SaveToFile(page);
        Dialogs::instance().message(BoxKind::Confirmation,
                                    QStringLiteral("Export Data To ") + page + QStringLiteral(" Completed Succesfully"));
        DesktopOpen::instance().open(page);
    });
}

void exportGrid(const GridExportRequest& request)
{
    operatorAction([&] {
        if (!request.resultGrid && request.data.rowCount() == 0) {
            Dialogs::instance().message(BoxKind::Information, NoRecordToExportText);
            return;
        }
        struct RestoreFolder {
            QString folder;
            ~RestoreFolder()
            {
                if (!folder.isEmpty()) QDir::setCurrent(folder);
            }
        } restore{request.programFolder};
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
