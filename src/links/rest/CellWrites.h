#pragma once
// The cell variables of one answer, as the reading thread hands them to the
// main thread: every value in one text, each cut by its end, and the number
// of cells up to the end of each row, rather than a text for every name and
// every value. A few large blocks cost little to keep while the answer
// waits to be written, and whoever lets go of them frees a few blocks, not
// a million small ones made by another thread's allocator. The names
// (prefix, row, column) are made by the writer as it stores each cell.
#include <QString>
#include <QStringView>
#include <vector>

namespace qr::rest {

class CellWrites {
public:
    explicit CellWrites(QString prefix) : m_prefix(std::move(prefix)) {}

    // Starts the next row (rows are numbered from 1).
    void startRow() { m_rowStarts.push_back(quint32(m_ends.size())); }
    // Adds the next cell of the row begun last.
    void add(QStringView value);
    // Ends writing: gives back the room the growth left over.
    void finish();

    const QString& prefix() const { return m_prefix; }
    size_t size() const { return m_ends.size(); }
    bool empty() const { return m_ends.empty(); }
    QStringView value(size_t cell) const;

    // The row and column (both from 1) of the cells in turn: a cursor moved
    // cell after cell, which costs nothing per cell to find them.
    class Position {
    public:
        // Moves the cursor to `cell`, which is at or after the cell before.
        void moveTo(const CellWrites& cells, size_t cell);
        int row() const { return int(m_row) + 1; }
        int column() const { return m_column; }

    private:
        size_t m_row = 0;
        int m_column = 0;
    };

private:
    QString m_prefix;
    QString m_text;
    std::vector<quint32> m_ends;      // per cell, the end of its value in m_text
    std::vector<quint32> m_rowStarts; // per row, its first cell
};

} // namespace qr::rest
