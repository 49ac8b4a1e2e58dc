#include "registry/ValueList.h"

#include "common/AppException.h"

#include <atomic>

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
        for (Index& part : m_first) part.clear();
    } else if (!indexTaken) {
        for (Index& part : m_first) part.clear();
        for (int i = 0; i < count(); ++i) indexInsert(i);
    }
    relaid();
}

void ValueList::clear()
{
    m_chunks.clear();
    for (Index& part : m_first) part.clear();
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
    const CaselessKey key = CaselessKey::view(name);
    return indexPart(key).value(key, -1);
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

} // namespace

void ValueList::setValue(int i, const QString& value)
{
    if (i < 0) throw listIndexError(i);
    check(i);
    Entry& e = at(i);
    // Most values of a tick are those already there: a write that changes
    // nothing leaves the entry, and what readers derived from the list, alone.
    if (e.hasSeparator && (sameData(e.value, value) || (e.value == value && e.value.isNull() == value.isNull()))) return;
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
        // an unchanged entry (the value of a quiet variable) is left as it is
        if (sharedName && sameData(cur.value, e.value)) return;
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

void ValueList::indexInsert(int i)
{
    if (!m_indexed) return;
    const Entry& e = at(i);
    if (!e.hasSeparator) return;
    const CaselessKey key = CaselessKey::view(e.name);
    Index& index = indexPart(key);
    auto it = index.find(key);
    if (it == index.end()) index.insert(CaselessKey(e.name), i);
    else if (it.value() > i) it.value() = i;
}

void ValueList::indexRemove(int i)
{
    if (!m_indexed) return;
    const Entry& e = at(i);
    if (!e.hasSeparator) return;
    const CaselessKey key = CaselessKey::view(e.name);
    Index& index = indexPart(key);
    auto it = index.find(key);
    if (it == index.end() || it.value() != i) return;
    // the next entry of that name, if any, becomes the first; renames are
    // rare (the operator entry), so a scan here is acceptable
    index.erase(it);
    for (int j = i + 1; j < count(); ++j) {
        const Entry& o = at(j);
        if (o.hasSeparator && sameName(o.name, e.name)) {
            index.insert(CaselessKey(o.name), j);
            break;
        }
    }
}

} // namespace qr
