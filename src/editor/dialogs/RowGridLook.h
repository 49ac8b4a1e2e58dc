#pragma once
// The look the editor's small row dialogs share: rows with an odd record
// number on a pale green (204, 253, 242), the others white, black text, the
// focused cell white on navy, and Boolean cells as check boxes.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

class QTableWidget;

namespace qr {

// A read-only grid with these column titles, one cell selected at a time.
void setUpRowGrid(QTableWidget* grid, const QStringList& titles);
// Refills the grid: one row per entry, Boolean values as check boxes.
void fillRowGrid(QTableWidget* grid, const std::vector<QVariantList>& rows, const std::vector<bool>& booleanColumns = {});
// Colours the rows by record number; `marked` (a row index, -1 for none) is
// yellow on red.
void colourRowGrid(QTableWidget* grid, int marked = -1);

} // namespace qr
