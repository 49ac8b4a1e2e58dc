#include "registry/ValueList.h"

#include "common/AppException.h"

#include <QHashFunctions>
#include <algorithm>
#include <atomic>
#include <utility>

namespace qr {

ValueList::Entry ValueList::parse(const QString& text)
{
    const int eq = text.indexOf(QLatin1Char('='));
    if (eq < 0) return {text, QString(), false};
    return {text.left(eq), text.mid(eq + 1), true};
}

namespace {
std::atomic<quint64> lastGeneration{0};
}

void ValueList::changed() { m_generation = ++lastGeneration; }

void ValueList::relaid()
{
    changed();
    m_layout = m_generation;
}

void ValueList::reindex(bool indexTaken)
{
    if (!m_indexed) {
        for (Index& part : m_first) part = Index{};
    } else if (!indexTaken) {
        for (Index& part : m_first) part = Index{};
        for (int i = 0; i < count(); ++i) indexInsert(i);
    }
    relaid();
}

void ValueList::clear()
{
    m_chunks.clear();
    for (Index& part : m_first) part = Index{};
    relaid();
}

void ValueList::push(Entry e)
{
    if (m_chunks.empty() || m_chunks.back().size() == ChunkSize) {
        // the first chunk grows as a short list needs; a list past it is a
        // long one, whose next chunks take their whole room at once rather
        // than moving their entries at each of a dozen doublings
        m_chunks.emplace_back();
        if (m_chunks.size() > 1) m_chunks.back().reserve(ChunkSize);
    }
    m_chunks.back().push_back(std::move(e));
}

int ValueList::append(const QString& text)
{
    push(parse(text));
    const int i = count() - 1;
    indexInsert(i);
    relaid();
    return i;
}

int ValueList::append(const QString& name, const QString& value)
{
    push({name, value, true});
    const int i = count() - 1;
    indexInsert(i);
    relaid();
    return i;
}

int ValueList::indexOfName(const QString& name) const
{
    if (!m_indexed) {
        for (int i = 0; i < count(); ++i)
            if (at(i).hasSeparator && sameName(at(i).name, name)) return i;
        return -1;
    }
    const size_t hash = nameHash(name);
    const Index& part = indexPart(hash);
    return part.cells.empty() ? -1 : part.cells[probe(part, hash, name)].entry;
}

void ValueList::check(int i) const
{
    if (i >= count()) throw listIndexError(i);
}

QString ValueList::valueAt(int i) const
{
    if (i < 0) return {};
    check(i);
    return at(i).value;
}

QString ValueList::nameAt(int i) const
{
    if (i < 0) return {};
    check(i);
    return at(i).name;
}

QString ValueList::textAt(int i) const
{
    if (i < 0) return {};
    check(i);
    return at(i).text();
}

const ValueList::Entry& ValueList::entry(int i) const
{
    if (i < 0) throw listIndexError(i);
    check(i);
    return at(i);
}

namespace {

// The same text in the same memory (a null text and an empty one differ).
bool sameData(const QString& a, const QString& b)
{
    return a.size() == b.size() && a.data_ptr().data() == b.data_ptr().data();
}

// The same value: a null text and an empty one differ.
bool sameText(const QString& a, const QString& b)
{
    return sameData(a, b) || (a == b && a.isNull() == b.isNull());
}

} // namespace

void ValueList::setValue(int i, const QString& value)
{
    if (i < 0) throw listIndexError(i);
    check(i);
    Entry& e = at(i);
    // Most values of a tick are those already there: a write that changes
    // nothing leaves what readers derived from the list alone. The entry
    // takes the newer text all the same, so that an equal value keeps alive
    // no text (and no block of texts made with it) that its writer has
    // moved on from.
    if (e.hasSeparator && sameText(e.value, value)) {
        e.value = value;
        return;
    }
    e.value = value;
    changed();
    if (!e.hasSeparator) {
        // an entry without "=" gains one and becomes findable
        e.hasSeparator = true;
        indexInsert(i);
        relaid();
    }
}

void ValueList::setText(int i, const QString& text) { setEntry(i, parse(text)); }

void ValueList::setEntry(int i, const Entry& e)
{
    if (i < 0) throw listIndexError(i);
    check(i);
    Entry& cur = at(i);
    // a store copies the entry of the parallel list, whose name shares its
    // text with this one's: no need to compare it letter by letter
    const bool sharedName = sameData(cur.name, e.name);
    const bool sameKey = cur.hasSeparator == e.hasSeparator && (sharedName || sameName(cur.name, e.name));
    if (sameKey) {
        // an unchanged entry (the value of a quiet variable) counts as no
        // change; its value takes the newer text, as a value written does
        if (sharedName && sameText(cur.value, e.value)) {
            cur.value = e.value;
            return;
        }
        changed();
        cur = e;
        return;
    }
    changed();
    indexRemove(i);
    cur = e;
    indexInsert(i);
    relaid();
}

size_t ValueList::nameHash(QStringView name)
{
    // seeded per run, as the hash tables of the library are, so that no set
    // of names given from outside lands in one run of slots every time
    static const size_t seed = QHashSeed::globalSeed();
    return caselessHash(name, seed);
}

size_t ValueList::probe(const Index& part, size_t hash, QStringView name) const
{
    const size_t mask = part.cells.size() - 1;
    for (size_t s = hash & mask;; s = (s + 1) & mask) {
        const Slot& slot = part.cells[s];
        if (slot.entry < 0 || (slot.hash == quint32(hash) && sameName(at(slot.entry).name, name))) return s;
    }
}

void ValueList::grow(Index& part)
{
    // a part holds distinct names: each goes to the first free slot from
    // its home, without comparing a name
    const size_t size = std::max<size_t>(8, part.cells.size() * 2);
    std::vector<Slot> old = std::exchange(part.cells, std::vector<Slot>(size));
    const size_t mask = part.cells.size() - 1;
    for (const Slot& slot : old) {
        if (slot.entry < 0) continue;
        size_t s = slot.hash & mask;
        while (part.cells[s].entry >= 0) s = (s + 1) & mask;
        part.cells[s] = slot;
    }
}

void ValueList::erase(Index& part, size_t slot)
{
    // Moves back each slot after it that would not be found from its home
    // past the gap, so that no probe stops short of a name it should find.
    const size_t mask = part.cells.size() - 1;
    size_t gap = slot;
    for (size_t s = (gap + 1) & mask; part.cells[s].entry >= 0; s = (s + 1) & mask) {
        const size_t home = part.cells[s].hash & mask;
        if (((s - home) & mask) >= ((s - gap) & mask)) {
            part.cells[gap] = part.cells[s];
            gap = s;
        }
    }
    part.cells[gap] = Slot{};
    --part.used;
}

void ValueList::indexInsert(int i)
{
    if (!m_indexed) return;
    const Entry& e = at(i);
    if (!e.hasSeparator) return;
    const size_t hash = nameHash(e.name);
    Index& part = indexPart(hash);
    // at most three quarters of the slots taken
    if ((part.used + 1) * 4 > part.cells.size() * 3) grow(part);
    Slot& slot = part.cells[probe(part, hash, e.name)];
    if (slot.entry < 0) {
        slot = {quint32(hash), qint32(i)};
        ++part.used;
    } else if (slot.entry > i) {
        slot.entry = i;
    }
}

void ValueList::indexRemove(int i)
{
    if (!m_indexed) return;
    const Entry& e = at(i);
    if (!e.hasSeparator) return;
    const size_t hash = nameHash(e.name);
    Index& part = indexPart(hash);
    if (part.cells.empty()) return;
    const size_t s = probe(part, hash, e.name);
    if (part.cells[s].entry != i) return;
    // the next entry of that name, if any, becomes the first; renames are
    // rare (the operator entry), so a scan here is acceptable
    erase(part, s);
    for (int j = i + 1; j < count(); ++j) {
        const Entry& o = at(j);
        if (o.hasSeparator && sameName(o.name, e.name)) {
            indexInsert(j);
            break;
        }
    }
}

} // namespace qr
