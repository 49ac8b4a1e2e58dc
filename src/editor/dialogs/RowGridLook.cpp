/*
 * Sets up, fills and colours the read-only row grids the editor's small dialogs share. fillRowGrid
 * replaces every cell and then colours the rows with no marked row, so a caller that marks a row
 * calls colourRowGrid again after filling.
 */
#include "editor/dialogs/RowGridLook.h"

#include <QHeaderView>
#include <QTableWidget>

namespace qr {

namespace {
const QColor OddRecord(204, 253, 242); // 0xF2FDCC as the platform writes it (BBGGRR)
} // namespace

void setUpRowGrid(QTableWidget* grid, const QStringList& titles)
{
    // The column count set here later caps how many values fillRowGrid writes into each row.
    grid->setColumnCount(int(titles.size()));
    grid->setHorizontalHeaderLabels(titles);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid->verticalHeader()->hide();
    grid->setStyleSheet(QStringLiteral("QTableWidget{color:black;}"
                                       "QTableWidget::item:selected{background:navy;color:white;}"));
}

void fillRowGrid(QTableWidget* grid, const std::vector<QVariantList>& rows, const std::vector<bool>& booleanColumns)
{
    grid->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < int(rows[size_t(r)].size()) && c < grid->columnCount(); ++c) {
            auto* cell = new QTableWidgetItem;
            const QVariant& v = rows[size_t(r)][c];
            if (c < int(booleanColumns.size()) && booleanColumns[size_t(c)]) {
                // The cell is enabled and selectable but not user-checkable, so the box shows the
                // stored value without letting the operator toggle it.
                cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                cell->setCheckState(v.toBool() ? Qt::Checked : Qt::Unchecked);
            } else {
                cell->setText(v.toString());
            }
            grid->setItem(r, c, cell);
        }
    colourRowGrid(grid);
}

void colourRowGrid(QTableWidget* grid, int marked)
{
    for (int r = 0; r < grid->rowCount(); ++r) {
        // Record numbers count from 1: the first row is an odd one.
        const bool pick = r == marked;
        // With marked = 2, row 0 is pale green, row 1 white, row 2 yellow on red, and row 3 white.
        const QColor back = pick ? QColor(Qt::red) : r % 2 == 0 ? OddRecord : QColor(Qt::white);
        const QColor text = pick ? QColor(Qt::yellow) : QColor(Qt::black);
        for (int c = 0; c < grid->columnCount(); ++c)
            if (QTableWidgetItem* cell = grid->item(r, c)) {
                cell->setBackground(back);
                cell->setForeground(text);
            }
    }
}

} // namespace qr
