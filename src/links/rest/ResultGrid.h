#pragma once
// The grid of a REST grid ("TableGrid" + ID): a read-only table view over
// the grid's result table. Its columns are defined by the first answer after
// a build (title, title and cell alignment, width, bound field); without
// defined columns it shows every field under its field name. Every data
// cell is painted with zebra rows and the column thresholds.
//
// The view is told of a window of records only, a little more than its
// height shows, and its vertical scroll bar moves the window over all of
// them: a table view keeps an item of its row header per row it is told of,
// and an answer of hundreds of thousands of records would make the main
// thread lay out (and fault in the memory of) one per record.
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

    // The record the grid stands on, from 0 (-1: none), and the first one
    // shown at its top.
    int currentRecord() const { return m_current; }
    void setCurrentRecord(int record);
    int topRecord() const { return m_top; }
    // The record of a row of the view's model.
    int recordOf(const QModelIndex& index) const { return index.isValid() ? m_top + index.row() : -1; }

    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

protected:
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    // The table or the columns changed: the view starts over.
    void reload();
    // The table took the records of an answer.
    void takeRows();
    void afterReset();
    // The current cell on the table's record.
    void standOnRecord();
    int records() const;
    // Records wholly shown in the viewport (at least one).
    int fullRows() const;
    // Moves the window so that its top is `top` (kept in range), and the
    // view's current row with the current record.
    void setTop(int top);
    // The window and the scroll bar after the records or the height changed.
    void fitWindow();
    void syncScrollBar();
    int m_top = 0;      // record at the window's first row
    int m_current = -1; // record the grid stands on
    int m_currentColumn = 0;
    bool m_syncing = false; // the window is being moved: no scroll or current row of the view's own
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
