// The look of the preview grid: titles in the grid's header colours with
// each column row's caption and alignment, data cells in the threshold
// colours of their mark. Painted again after each answer, each posted column
// row and each resize by drag.
#include "editor/dialogs/tableheader/TForm24.h"

#include "common/TColor.h"

#include <QTableWidget>

namespace qr::rest {

namespace {

Qt::Alignment alignOf(const QString& text, Qt::Alignment otherwise)
{
    if (text == QLatin1String("Left Justify")) return Qt::AlignLeft | Qt::AlignVCenter;
    if (text == QLatin1String("Right Justify")) return Qt::AlignRight | Qt::AlignVCenter;
    if (text == QLatin1String("Center")) return Qt::AlignCenter;
    return otherwise;
}

} // namespace

CellMark TForm24::markAt(int row, int column) const
{
    if (row < 0 || size_t(row) >= m_marks.size() || column < 0 || size_t(column) >= m_marks[size_t(row)].size())
        return CellMark::None;
    return m_marks[size_t(row)][size_t(column)];
}

void TForm24::widenColumn(int col, const QString& text)
{
    const int wanted = int(text.trimmed().size()) * m_jsGrid->fontMetrics().horizontalAdvance(QLatin1Char('H'));
    if (m_jsGrid->columnWidth(col) < wanted) m_jsGrid->setColumnWidth(col, wanted);
}

// What the cell painter of the preview draws: bold titles in the kept
// title colour and size with the column's caption and alignment, data cells
// in their threshold colours and alignment.
void TForm24::paintPreview()
{
    if (m_sizing) return;
    QFont titleFont = m_jsGrid->font();
    titleFont.setBold(true);
    if (m_grid.HeaderFontSize > 0) titleFont.setPointSize(m_grid.HeaderFontSize);
    for (int c = 0; c < m_jsGrid->columnCount(); ++c) {
        const auto column = std::find_if(m_columns.begin(), m_columns.end(),
                                         [c](const EditedColumn& e) { return e.row.Columns == c; });
        const ColumnRow* def = column != m_columns.end() ? &column->row : nullptr;
        if (QTableWidgetItem* title = m_jsGrid->item(0, c)) {
            title->setFont(titleFont);
            title->setForeground(fromTColor(m_grid.HeaderFontColor));
            title->setBackground(fromTColor(m_grid.HeaderColor));
            if (def) {
                title->setText(def->Caption.trimmed());
                title->setTextAlignment(alignOf(def->TextAlign, Qt::AlignCenter));
            } else {
                title->setTextAlignment(Qt::AlignCenter);
            }
            widenColumn(c, title->text());
        }
        for (int r = 1; r < m_jsGrid->rowCount(); ++r) {
            QTableWidgetItem* item = m_jsGrid->item(r, c);
            if (!item) continue;
            const CellMark mark = def ? markAt(r, c) : CellMark::None;
            if (mark == CellMark::Below) {
                item->setBackground(fromTColor(def->MinColor));
                item->setForeground(fromTColor(def->MinFontColor));
            } else if (mark == CellMark::Above) {
                item->setBackground(fromTColor(def->MaxColor));
                item->setForeground(fromTColor(def->MaxFontColor));
            } else {
                item->setData(Qt::BackgroundRole, QVariant());
                item->setData(Qt::ForegroundRole, QVariant());
            }
            item->setTextAlignment(def ? alignOf(def->ColumnAlign, Qt::AlignCenter) : (Qt::AlignLeft | Qt::AlignVCenter));
            widenColumn(c, item->text());
        }
    }
}

} // namespace qr::rest
