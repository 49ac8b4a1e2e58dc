#pragma once
// A name=value text list: the form of the registry's value lists and topic
// maps. Entries keep their insertion order and duplicates are allowed. A
// lookup returns the first entry whose name (the text before the first "=")
// equals the searched name ignoring letter case (as CaselessName.h defines
// it), -1 when none; an entry without "=" never matches. Lookups are answered
// from a hash index kept in step with every write, never by a scan, and
// allocate nothing.
#include "registry/CaselessName.h"

#include <QHash>
#include <QString>
#include <algorithm>
#include <vector>

namespace qr {

class ValueList {
public:
    struct Entry {
        QString name;
        QString value;
        bool hasSeparator = true;
        QString text() const { return hasSeparator ? name + QLatin1Char('=') + value : name; }
    };

    ValueList() = default;
    // A copy or a move is a write to both lists (a moved-from list is empty).
    ValueList(const ValueList& o) : m_entries(o.m_entries), m_first(o.m_first), m_updating(o.m_updating) { relaid(); }
    ValueList(ValueList&& o) noexcept
        : m_entries(std::move(o.m_entries)), m_first(std::move(o.m_first)), m_updating(o.m_updating)
    {
        relaid();
        o.clear();
    }
    ValueList& operator=(const ValueList& o)
    {
        if (this != &o) {
            m_entries = o.m_entries;
            m_first = o.m_first;
            m_updating = o.m_updating;
            relaid();
        }
        return *this;
    }
    ValueList& operator=(ValueList&& o) noexcept
    {
        if (this != &o) {
            m_entries = std::move(o.m_entries);
            m_first = std::move(o.m_first);
            m_updating = o.m_updating;
            relaid();
            o.clear();
        }
        return *this;
    }

    int count() const { return int(m_entries.size()); }
    void clear();
    // Room for n entries, their names' index included, so that appending up
    // to n never grows either in one long step. Room is made by doubling at
    // least, so that a list asked for a few entries more at a time is moved
    // whole only at each doubling, not at every ask.
    void reserve(int n)
    {
        if (size_t(n) > m_entries.capacity()) m_entries.reserve(std::max(size_t(n), 2 * m_entries.capacity()));
        m_first.reserve(n);
    }

    // Appends a whole entry text ("name=value", or a text without "=").
    int append(const QString& text);
    int append(const QString& name, const QString& value);

    int indexOfName(const QString& name) const;

    // Value part of entry i ("" for i < 0 or an entry without "="); throws
    // the list index error for i >= count.
    QString valueAt(int i) const;
    // Name part of entry i ("" for i < 0); throws for i >= count.
    QString nameAt(int i) const;
    QString textAt(int i) const;
    const Entry& entry(int i) const;

    // Replaces the value part of entry i, keeping its name.
    void setValue(int i, const QString& value);
    // Replaces entry i as a whole text (name may change).
    void setText(int i, const QString& text);
    void setEntry(int i, const Entry& e);

    // BeginUpdate/EndUpdate bracket: kept for the writers' protocol; the list
    // itself notifies nobody.
    void beginUpdate() { ++m_updating; }
    void endUpdate() { --m_updating; }

    // A number that changes with every write to the list and is never the
    // same for two different contents of any list, so that a reader may keep
    // what it derived from the list for as long as the number stays.
    quint64 generation() const { return m_generation; }
    // The same for the list's layout: changes whenever the entry a name
    // finds may change (an entry added, renamed, gaining its "=", the list
    // cleared or replaced), not when only a value changes. A reader that
    // found a name's position may use that position while it stays.
    quint64 layoutGeneration() const { return m_layout; }

private:
    void check(int i) const;
    void changed();
    void relaid();
    void indexInsert(int i);
    void indexRemove(int i);
    static Entry parse(const QString& text);

    std::vector<Entry> m_entries;
    QHash<CaselessKey, int> m_first; // name (ignoring case) -> first index
    int m_updating = 0;
    quint64 m_generation = 0;
    quint64 m_layout = 0;
};

} // namespace qr
