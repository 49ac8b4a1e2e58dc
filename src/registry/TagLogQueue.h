#pragma once
// Pending history rows. Each entry holds its values (never a statement text)
// so that the writer inserts them with prepared statements. Entries are
// drained in order; a flush removes only what it wrote. Every queue is
// bounded: what is dropped at the bound is counted for the file log.
//
// Three tables are written this way: taglog (logged values), alarmlog (alarm
// transitions, acknowledges and releases) and tagevent (fired event actions).
// Rows of alarms and events wait here while the history server is down, so
// the alarm banner, siren and events never wait on it.
#include <QString>
#include <deque>

namespace qr {

struct TagLogRow {
    int ID = 0;
    QString DataDateTime; // "yyyy-mm-dd hh:nn:ss.zzz", local time
    QString DataValue;
    int PostToServer = 0;
};

struct AlarmLogRow {
    int ID = 0;
    QString AlarmDateTime; // "yyyy-mm-dd hh:nn:ss.zzz", local time
    QString DataValue;     // numeric column: a text that is no number is written as 0
    QString LowLimit;      // numeric column
    QString HighLimit;     // numeric column
    QString AlarmMessage;
    int AlarmFlag = 0;
    int AlarmPriority = 0;
    int PostToServer = 0;
};

struct EventLogRow {
    QString EventName;
    QString DataDateTime; // "yyyy-mm-dd hh:nn:ss", local time
    int ID = 0;
    QString DataValue; // text column
    int PostToServer = 0;
};

// A text a waiting row keeps: alone in an allocation of its own size. A
// value read from the registry shares the memory of the text it was made
// in, which may be a block of many values (the cells of one REST answer);
// rows that wait through an outage of the history server, one or more a
// tick, would otherwise keep a block each.
inline void keepOwnText(QString& text)
{
    if (text.data_ptr().constAllocatedCapacity() > text.size() + 16) text = QString(text.constData(), text.size());
}
inline void keepOwnTexts(TagLogRow& row) { keepOwnText(row.DataValue); }
inline void keepOwnTexts(AlarmLogRow& row)
{
    for (QString* text : {&row.DataValue, &row.LowLimit, &row.HighLimit, &row.AlarmMessage}) keepOwnText(*text);
}
inline void keepOwnTexts(EventLogRow& row)
{
    keepOwnText(row.EventName);
    keepOwnText(row.DataValue);
}

template <class Row>
class BoundedRowQueue {
public:
    explicit BoundedRowQueue(size_t bound = 100000) : m_bound(bound) {}

    void append(Row row)
    {
        if (m_rows.size() >= m_bound) {
            // the oldest row goes: the newest values are the ones operators need
            m_rows.pop_front();
            ++m_dropped;
            ++m_removed;
        }
        keepOwnTexts(row);
        m_rows.push_back(std::move(row));
    }
    size_t size() const { return m_rows.size(); }
    bool empty() const { return m_rows.empty(); }
    const std::deque<Row>& rows() const { return m_rows; }
    // Removes the first n entries (those a flush wrote).
    void removeFirst(size_t n)
    {
        if (n > m_rows.size()) n = m_rows.size();
        m_rows.erase(m_rows.begin(), m_rows.begin() + std::ptrdiff_t(n));
        m_removed += n;
    }
    // How many entries ever left the front (written or dropped). A writer
    // that copied rows starting at position p removes, once they are written,
    // only those of them still queued: p + copied - frontPosition().
    quint64 frontPosition() const { return m_removed; }
    // Entries dropped at the bound since the last call; the caller logs them.
    quint64 takeDroppedCount()
    {
        const quint64 d = m_dropped;
        m_dropped = 0;
        return d;
    }
    size_t bound() const { return m_bound; }

private:
    std::deque<Row> m_rows;
    size_t m_bound;
    quint64 m_dropped = 0;
    quint64 m_removed = 0;
};

using TagLogQueue = BoundedRowQueue<TagLogRow>;
using AlarmLogQueue = BoundedRowQueue<AlarmLogRow>;
using EventLogQueue = BoundedRowQueue<EventLogRow>;

} // namespace qr
