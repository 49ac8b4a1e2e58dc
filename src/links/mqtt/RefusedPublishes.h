#pragma once
// Values whose publish on change was refused while the client was
// disconnected: the newest value per topic, in the order the topics were
// first refused, sent once after the next accepted CONNACK so that
// subscribers do not keep a stale value until the next change.
#include <QHash>
#include <QString>
#include <vector>

namespace qr::mqtt {

class RefusedPublishes {
public:
    struct Entry {
        QString topic; // trimmed
        QString value;
        int dup = 0, qos = 0, retain = 0;
    };

    // A newer value of a topic replaces the one kept.
    void keep(Entry e);
    // The topic's value went out: nothing older is sent for it later.
    void forget(const QString& topic);
    // Everything kept, oldest topic first; the store is empty afterwards.
    std::vector<Entry> take();
    bool empty() const { return m_entries.empty(); }

private:
    std::vector<Entry> m_entries;
    QHash<QString, size_t> m_index; // topic -> position in m_entries
};

} // namespace qr::mqtt
