#pragma once
// The grid of a REST grid ("TableGrid" + ID): a read-only table view over
// the grid's result table. Its columns are defined by the first answer after
// a build (title, title and cell alignment, width, bound field); without
// defined columns it shows every field under its field name. Every data
// cell is painted with zebra rows and the column thresholds.
#include "links/rest/ColumnThresholds.h"

#include <QPointer>
#include <QTableView>
#include <vector>

namespace qr::rest {

class ResultTable;

struct GridColumn {
    int field = 0;   // field index in the result table
    QString title;
    Qt::Alignment titleAlign = Qt::AlignRight | Qt::AlignVCenter;
    Qt::Alignment cellAlign = Qt::AlignRight | Qt::AlignVCenter;
};

// "Center" centres, "Left Justify" aligns left, anything else right.
Qt::Alignment alignmentOf(const QString& text);

class ResultGrid : public QTableView {
    Q_OBJECT
public:
    explicit ResultGrid(QWidget* parent = nullptr);
    ~ResultGrid() override;

    void setTable(ResultTable* table);
    ResultTable* table() const { return m_table; }
    void setThresholds(const ThresholdLists* lists) { m_thresholds = lists; }

    qint64 evenRowColour = 0xFFFFFF; // OtherColor (the grid's help-context number)

    int columnCount() const { return int(m_columns.size()); }
    const GridColumn& column(int i) const { return m_columns[size_t(i)]; }
    void addColumn(const GridColumn& c, int width);
    bool hasColumn(int n) const { return n >= 0 && n < columnCount(); }
    int definedWidth(int n) const { return hasColumn(n) ? m_widths[size_t(n)] : 0; }
    void setDefinedWidth(int n, int width);
    // The width of "H" in the grid's font.
    int charWidth() const;
    // How wide a column the first answer makes for a text of `characters`
    // characters: as many widths of "H", but never wider than the grid, so
    // that one long text cannot make painting measure all of it.
    int widthOfText(qsizetype characters) const;

    // What a cell shows, for readers and the cell painter.
    QString cellText(int row, int col) const;
    // What the cell draws: its text cut to what the cell's width can show,
    // counting only the characters that take room (the whole text stays in the table, in cellText and in the model's
    // display and edit roles, which copy and export read).
    QString shownText(int row, int col) const;
    QString fieldNameAt(int col) const;
    CellColours colours(int row, int col, bool focused) const;

protected:
    void changeEvent(QEvent* e) override;

private:
    // The table or the columns changed: the view starts over.
    void reload();
    // The table took the records of an answer.
    void takeRows();
    void afterReset();
    // The current cell on the table's record.
    void standOnRecord();
    mutable int m_charWidth = 0; // of the present font, 0 until measured
    class Model;
    class Painter;
    Model* m_model;
    QPointer<ResultTable> m_table;
    const ThresholdLists* m_thresholds = nullptr;
    std::vector<GridColumn> m_columns;
    std::vector<int> m_widths;
};

} // namespace qr::rest
