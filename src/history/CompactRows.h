#pragma once
// The rows of one read of the history for a grid (the raw rows of a period,
// the occurrences of panel events and their rows), made off the main thread
// and never changed after. Each cell takes eight bytes whatever its kind, a
// text an index into the read's distinct texts (names, messages and event
// values repeat over a million rows), so that a read of a million rows stays
// in tens of megabytes and reaches its grid in one step. Shared by a grid's
// model and an export of it.
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <initializer_list>
#include <memory>
#include <vector>

namespace qr {

// The texts of one read, each kept once: an index names a text.
class DistinctTexts {
public:
    quint32 add(const QString& text);
    const QString& at(quint32 index) const { return m_texts[qsizetype(index)]; }
    // Adding is over: lets go of what only the adding needed.
    void finish() { m_index = {}; }

private:
    QList<QString> m_texts;
    QHash<QString, quint32> m_index; // only while texts are added
};

class CompactRows {
public:
    // What a column holds, and the type its value comes back as.
    enum class Kind : quint8 { Int, LongLong, Double, Date, Time, DateTime, Text };

    explicit CompactRows(std::vector<Kind> columns) : m_kinds(std::move(columns)) {}

    void reserve(int rows);
    // A row's values in the columns' order; a null value (or an invalid
    // date or time) stays null.
    void append(std::initializer_list<QVariant> values);
    void finish() { m_texts.finish(); }

    int count() const { return m_count; }
    int columnCount() const { return int(m_kinds.size()); }
    // The cell as its column's type, null as a null of that type.
    QVariant value(int row, int column) const;

private:
    std::vector<Kind> m_kinds;
    std::vector<qint64> m_cells; // row by row; a double's bits, a day and time as milliseconds from day 0
    std::vector<bool> m_nulls;   // a bit a cell
    DistinctTexts m_texts;
    int m_count = 0;
};

using SharedCompactRows = std::shared_ptr<const CompactRows>;

} // namespace qr
