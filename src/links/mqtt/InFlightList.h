#pragma once
// The QoS 1 and 2 messages that wait for their acknowledgement (MyLogData):
// one row per packet identifier with the message as it was given to the
// publish (before its payload template), and the allocation of identifiers:
// 1 to 65535 in turn, never 0, never one that is still in flight.
#include <QHash>
#include <QString>
#include <optional>

namespace qr::mqtt {

struct InFlightRow {
    quint16 ID = 0;
    QString TopicName;
    QString Message;
    int QoS = 0;
    int DUP = 0;
};

class InFlightList {
public:
    // The next free identifier after the last one handed out; nothing when
    // all 65535 are in flight.
    std::optional<quint16> allocate();

    // Updates the row of that identifier or adds one.
    void record(const InFlightRow& row) { m_rows.insert(row.ID, row); }
    // The row of that identifier, removed; nothing when there is none.
    std::optional<InFlightRow> take(quint16 id);
    bool contains(quint16 id) const { return m_rows.contains(id); }
    const InFlightRow* find(quint16 id) const;
    int count() const { return int(m_rows.size()); }
    void clear() { m_rows.clear(); }

private:
    QHash<quint16, InFlightRow> m_rows;
    quint16 m_last = 0;
};

} // namespace qr::mqtt
