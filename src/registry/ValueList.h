#pragma once
// A name=value text list: the form of the registry's value lists and topic
// maps. Entries keep their insertion order and duplicates are allowed. A
// lookup returns the first entry whose name (the text before the first "=")
// equals the searched name ignoring letter case (as CaselessName.h defines
// it), -1 when none; an entry without "=" never matches. Lookups are answered
// from a hash index kept in step with every write, never by a scan, and
// allocate nothing.
//
// A list that always holds the same names as another, entry for entry (the
// registry's previous values beside its current ones), may go without an
// index of its own: its lookups are a scan, and its names are found by the
// other list's index. For a registry of hundreds of thousands of variables
// that index is tens of megabytes.
//
// A list grows without ever moving what it holds in one step: the entries
// are kept in chunks of a fixed size that stay where they are once made, and
// the index is split by the names' hashes into parts that each grow on their
// own. Appending hundreds of thousands of entries to a list that holds as
// many costs every append about the same, with no append that copies the
// whole list or rebuilds the whole index.
//
// The index keeps no name of its own: a slot holds an entry's position and
// part of its name's hash, and a probe compares the name the entry holds.
// That is 8 bytes a slot, where a key with its own text was over 40 bytes a
// name, which a grid's cell variables count by the hundred thousand.
#include "registry/CaselessName.h"

#include <QString>
#include <array>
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

    enum class Lookup { Indexed, Scanned };

    ValueList() = default;
    explicit ValueList(Lookup lookup) : m_indexed(lookup == Lookup::Indexed) {}
    // A copy or a move is a write to both lists (a moved-from list is empty).
    // A list keeps its own kind of lookup whatever it is given.
    ValueList(const ValueList& o) : m_chunks(o.m_chunks), m_first(o.m_first), m_updating(o.m_updating), m_indexed(o.m_indexed) { relaid(); }
    ValueList(ValueList&& o) noexcept
        : m_chunks(std::move(o.m_chunks)), m_first(std::move(o.m_first)), m_updating(o.m_updating), m_indexed(o.m_indexed)
    {
        relaid();
        o.clear();
    }
    ValueList& operator=(const ValueList& o)
    {
        if (this != &o) {
            m_chunks = o.m_chunks;
            if (m_indexed && o.m_indexed) m_first = o.m_first;
            m_updating = o.m_updating;
            reindex(o.m_indexed);
        }
        return *this;
    }
    ValueList& operator=(ValueList&& o) noexcept
    {
        if (this != &o) {
            m_chunks = std::move(o.m_chunks);
            if (m_indexed && o.m_indexed) m_first = std::move(o.m_first);
            m_updating = o.m_updating;
            reindex(o.m_indexed);
            o.clear();
        }
        return *this;
    }

    int count() const { return m_chunks.empty() ? 0 : int(((m_chunks.size() - 1) << ChunkBits) + m_chunks.back().size()); }
    void clear();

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
    // 4,096 entries a chunk: the first grows by doubling up to that, so a
    // short list takes little room; a long one adds a whole chunk at a time.
    static constexpr int ChunkBits = 12;
    static constexpr size_t ChunkSize = size_t(1) << ChunkBits;
    // The index in 64 parts, by the top bits of a name's hash (the parts'
    // own buckets use the low bits).
    static constexpr int IndexBits = 6;
    // Open addressing with linear probing; an empty slot has entry -1.
    struct Slot {
        quint32 hash = 0; // the low bits of the name's hash (its home slot)
        qint32 entry = -1;
    };
    struct Index {
        std::vector<Slot> cells; // a power of two, or none
        size_t used = 0;
    };

    Entry& at(int i) { return m_chunks[size_t(i) >> ChunkBits][size_t(i) & (ChunkSize - 1)]; }
    const Entry& at(int i) const { return m_chunks[size_t(i) >> ChunkBits][size_t(i) & (ChunkSize - 1)]; }
    void push(Entry e);
    static size_t nameHash(QStringView name);
    Index& indexPart(size_t hash) { return m_first[hash >> (8 * sizeof(size_t) - IndexBits)]; }
    const Index& indexPart(size_t hash) const { return m_first[hash >> (8 * sizeof(size_t) - IndexBits)]; }
    // The slot of the name in its part, or of the empty slot where it would go.
    size_t probe(const Index& part, size_t hash, QStringView name) const;
    static void grow(Index& part);
    static void erase(Index& part, size_t slot);

    void check(int i) const;
    void changed();
    void relaid();
    // After taking the entries of a list whose index was (or was not) taken too.
    void reindex(bool indexTaken);
    void indexInsert(int i);
    void indexRemove(int i);
    static Entry parse(const QString& text);

    std::vector<std::vector<Entry>> m_chunks;
    std::array<Index, size_t(1) << IndexBits> m_first; // name (ignoring case) -> first index
    int m_updating = 0;
    bool m_indexed = true;
    quint64 m_generation = 0;
    quint64 m_layout = 0;
};

} // namespace qr
