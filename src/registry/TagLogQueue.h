#pragma once
// Pending history rows for the taglog table. Each entry holds its values
// (never a statement text) so that the flush inserts them with one prepared
// statement. Entries are drained in order; a flush removes only what it
// wrote. The queue is bounded: what is dropped at the bound is counted.
#include <QString>
#include <deque>

namespace qr {

struct TagLogRow {
    int ID = 0;
    QString DataDateTime; // "yyyy-mm-dd hh:nn:ss.zzz", local time
    QString DataValue;
    int PostToServer = 0;
};

class TagLogQueue {
public:
    explicit TagLogQueue(size_t bound = 100000) : m_bound(bound) {}

    void append(TagLogRow row);
    size_t size() const { return m_rows.size(); }
    bool empty() const { return m_rows.empty(); }
    const std::deque<TagLogRow>& rows() const { return m_rows; }
    // Removes the first n entries (those a flush wrote).
    void removeFirst(size_t n);
    // Entries dropped at the bound since the last call; the caller logs them.
    quint64 takeDroppedCount();
    size_t bound() const { return m_bound; }

private:
    std::deque<TagLogRow> m_rows;
    size_t m_bound;
    quint64 m_dropped = 0;
};

} // namespace qr
