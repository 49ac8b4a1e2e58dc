/*
 * Stores one history read as a row-major table of 64-bit cells, with a parallel null flag for each
 * cell. Each column's Kind decides how append() converts a value into a cell and how value()
 * converts it back. Texts are replaced by indexes into DistinctTexts. finish() empties the hash
 * that add() uses to find repeated texts, so it belongs after the last append().
 */
#include "history/CompactRows.h"

#include "history/HistoryTasks.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <bit>

namespace qr {

namespace {
// Lets a Julian day and a time of day share one integer as milliseconds.
constexpr qint64 MsPerDay = 86400000;

// A null cell comes back as a null of its column's type, so the column keeps its type.
QMetaType typeOf(CompactRows::Kind kind)
{
    switch (kind) {
    case CompactRows::Kind::Int: return QMetaType::fromType<int>();
    case CompactRows::Kind::LongLong: return QMetaType::fromType<qlonglong>();
    case CompactRows::Kind::Double: return QMetaType::fromType<double>();
    case CompactRows::Kind::Date: return QMetaType::fromType<QDate>();
    case CompactRows::Kind::Time: return QMetaType::fromType<QTime>();
    case CompactRows::Kind::DateTime: return QMetaType::fromType<QDateTime>();
    case CompactRows::Kind::Text: return QMetaType::fromType<QString>();
    }
    return {};
}
} // namespace

// The first sighting of a text takes the next index, and later ones return it: adding "a", "b",
// "a" gives 0, 1, 0.
quint32 DistinctTexts::add(const QString& text)
{
    auto found = m_index.constFind(text);
    if (found == m_index.cend()) {
        found = m_index.insert(text, quint32(m_texts.size()));
        m_texts.append(text);
    }
    return *found;
}

void CompactRows::reserve(int rows)
{
    if (rows <= 0) return;
    // Cells are stored row by row, so the space needed is rows times columns.
    m_cells.reserve(size_t(rows) * m_kinds.size());
    m_nulls.reserve(size_t(rows) * m_kinds.size());
}

void CompactRows::append(std::initializer_list<QVariant> values)
{
    // a read that takes its rows in progresses: its attempt is not cut
    HistoryTasks::rowArrived();
    static const QVariant none;
    auto v = values.begin();
    for (size_t c = 0; c < m_kinds.size(); ++c) {
        // With fewer values than columns, the remaining cells become null; values past the last
        // column are ignored.
        const QVariant& value = v == values.end() ? none : *v++;
        qint64 cell = 0;
        bool null = value.isNull();
        if (!null) {
            switch (m_kinds[c]) {
            case Kind::Int: cell = value.toInt(); break;
            case Kind::LongLong: cell = value.toLongLong(); break;
            // Bit-casting stores the double exactly in the integer cell, NaN included.
            case Kind::Double: cell = std::bit_cast<qint64>(value.toDouble()); break;
            case Kind::Date: {
                const QDate d = value.toDate();
                // An invalid date is stored as null even though the QVariant itself was not null.
                null = !d.isValid();
                cell = d.toJulianDay();
                break;
            }
            case Kind::Time: {
                const QTime t = value.toTime();
                null = !t.isValid();
                cell = t.msecsSinceStartOfDay();
                break;
            }
            case Kind::DateTime: {
                const QDateTime t = value.toDateTime();
                null = !t.isValid();
                // Day 2460000 at 00:00:01 gives 2460000 × 86400000 + 1000.
                cell = t.date().toJulianDay() * MsPerDay + t.time().msecsSinceStartOfDay();
                break;
            }
            case Kind::Text: cell = m_texts.add(value.toString()); break;
            }
        }
        // Null cells still take a slot holding 0, so each cell stays at row × columns + column.
        m_cells.push_back(null ? 0 : cell);
        m_nulls.push_back(null);
    }
    ++m_count;
}

QVariant CompactRows::value(int row, int column) const
{
    if (row < 0 || row >= m_count || column < 0 || column >= columnCount()) return {};
    // With 3 columns, row 2 column 1 is at index 7.
    const size_t at = size_t(row) * m_kinds.size() + size_t(column);
    const Kind kind = m_kinds[size_t(column)];
    if (m_nulls[at]) return QVariant(typeOf(kind));
    const qint64 cell = m_cells[at];
    switch (kind) {
    case Kind::Int: return int(cell);
    case Kind::LongLong: return qlonglong(cell);
    case Kind::Double: return std::bit_cast<double>(cell);
    case Kind::Date: return QDate::fromJulianDay(cell);
    case Kind::Time: return QTime::fromMSecsSinceStartOfDay(int(cell));
    case Kind::DateTime:
        return QDateTime(QDate::fromJulianDay(cell / MsPerDay), QTime::fromMSecsSinceStartOfDay(int(cell % MsPerDay)));
    case Kind::Text: return m_texts.at(quint32(cell));
    }
    return {};
}

} // namespace qr
