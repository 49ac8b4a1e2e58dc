/*
 * Gives a result grid a right-click menu whose one command exports the grid's rows. The export
 * request takes the grid's model as its data and the columns from exportColumns; when the host has
 * a run state, it also takes the program folder and the panel title, with the title's placeholders
 * filled from the registry's current values.
 */
#include "links/rest/ResultGridExport.h"

#include "common/RunState.h"
#include "dashboard/PanelHost.h"
#include "engine/ListVarView.h"
#include "history/export/GridExport.h"
#include "links/rest/ResultGrid.h"
#include "links/rest/ResultTable.h"
#include "platform/ExceptionGuard.h"
#include "registry/VariableRegistry.h"

#include <QMenu>
#include <QPointer>

namespace qr::rest {

namespace {

// The grid's columns as the exports read them: title, field and alignment.
std::vector<qr::GridColumn> exportColumns(const ResultGrid& grid)
{
    std::vector<qr::GridColumn> out;
    // Counts the model's columns, not the defined ones, so a grid with fewer or no defined columns
    // still exports every model column, each undefined one under its field name and aligned left.
    const int n = grid.model()->columnCount();
    for (int c = 0; c < n; ++c) {
        const QString field = grid.fieldNameAt(c);
        const bool defined = grid.hasColumn(c);
        // Only the horizontal part of a defined cell alignment is kept; hidden columns are still
        // listed, with the last member saying whether the column is shown.
        out.push_back({defined ? grid.column(c).title : field, field,
                       defined ? grid.column(c).cellAlign & Qt::AlignHorizontal_Mask : Qt::AlignLeft, !grid.isColumnHidden(c)});
    }
    return out;
}

} // namespace

void attachExportMenu(ResultGrid& grid, PanelHost& host)
{
    auto* menu = new QMenu(&grid);
    menu->setObjectName(QStringLiteral("PopupMenu3"));
    // The action checks these before calling, so a click after the grid or the host is gone does
    // nothing.
    QPointer<ResultGrid> target(&grid);
    QPointer<PanelHost> window(&host);
    menu->addAction(ExportToMSExcellCaption, &grid, [target, window] {
        guarded([target, window] {
            if (target && window) ExportToMSExcell1Click(*target, *window);
        });
    });
    grid.setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(&grid, &QWidget::customContextMenuRequested, menu,
                     [menu, target](const QPoint& p) { menu->popup(target->viewport()->mapToGlobal(p)); });
}

// Finds the menu attachExportMenu made by its object name, among direct children only; null when
// none was attached.
QMenu* PopupMenu3(ResultGrid& grid) { return grid.findChild<QMenu*>(QStringLiteral("PopupMenu3"), Qt::FindDirectChildrenOnly); }

void ExportToMSExcell1Click(ResultGrid& grid, PanelHost& host)
{
    GridExportRequest request;
    request.data = ExportDataSet(grid.model());
    request.columns = exportColumns(grid);
    request.sheetName = QStringLiteral("JSONGrid");
    request.resultGrid = true;
    // Without a run state the folder and title keep the request's defaults; without a registry the
    // title goes out with its placeholders unfilled.
    if (host.state) {
        request.programFolder = host.state->ProgramFolder;
        request.htmlTitle = host.state->CurrentPanelTitle;
        if (host.registry) {
            ListVarView definitions(host.connectionName);
            request.htmlTitle = UpdateQRY(request.htmlTitle, host.registry->CurrentValues, definitions.current());
        }
    }
    exportGrid(request);
}

} // namespace qr::rest
