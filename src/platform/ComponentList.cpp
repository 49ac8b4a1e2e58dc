#include "platform/ComponentList.h"

#include <QVariant>
#include <algorithm>
#include <limits>

namespace qr {

namespace {

int lowBit(int i) { return i & -i; }

void eraseSlot(std::vector<int>& list, int slot)
{
    const auto it = std::lower_bound(list.begin(), list.end(), slot);
    if (it != list.end() && *it == slot) list.erase(it);
}

} // namespace

int ComponentList::add(QObject* obj, const QString& name, int tag)
{
    obj->setObjectName(name);
    setTag(obj, tag);
    const int slot = int(m_slots.size());
    m_slots.push_back({QPointer<QObject>(obj), obj, name.toLower(), true});
    treeAppend(1);
    ++m_count;
    // slots only grow at the end, so the lists stay ascending; an empty name is never found
    if (!name.isEmpty()) m_byName[m_slots.back().key].push_back(slot);
    m_byObject[obj].push_back(slot);
    return m_count - 1;
}

QObject* ComponentList::at(int index) const
{
    if (index < 0 || index >= count()) return nullptr;
    // below the first hole every slot is in use: the index is the slot
    return m_slots[size_t(index < m_firstHole ? index : slotOfIndex(index))].obj.data();
}

int ComponentList::indexOf(const QString& name) const
{
    const int slot = slotOfName(name.toLower());
    return slot < 0 ? -1 : indexOfSlot(slot);
}

int ComponentList::indexOf(const QObject* obj) const
{
    const int slot = slotOfObject(obj);
    return slot < 0 ? -1 : indexOfSlot(slot);
}

QObject* ComponentList::find(const QString& name) const
{
    const int slot = slotOfName(name.toLower());
    return slot < 0 ? nullptr : m_slots[size_t(slot)].obj.data();
}

bool ComponentList::freeByName(const QString& name)
{
    const int slot = slotOfName(name.toLower());
    if (slot < 0) return false;
    QObject* obj = m_slots[size_t(slot)].obj.data();
    remove(slot);
    delete obj;
    return true;
}

void ComponentList::freeAllByName(const QString& name)
{
    while (freeByName(name)) {
    }
}

void ComponentList::forget(const QObject* obj)
{
    const int slot = slotOfObject(obj);
    if (slot >= 0) remove(slot);
}

int ComponentList::tagOf(const QObject* obj) { return obj ? obj->property("Tag").toInt() : 0; }
void ComponentList::setTag(QObject* obj, int tag) { obj->setProperty("Tag", tag); }

int ComponentList::slotOfName(const QString& key) const
{
    const auto it = m_byName.constFind(key);
    if (it == m_byName.cend()) return -1;
    // a component destroyed elsewhere is no longer found by its name
    for (int slot : *it)
        if (m_slots[size_t(slot)].obj) return slot;
    return -1;
}

int ComponentList::slotOfObject(const QObject* obj) const
{
    if (!obj) return -1;
    const auto it = m_byObject.constFind(obj);
    if (it == m_byObject.cend()) return -1;
    // the address of a destroyed component may have been given to a new one
    for (int slot : *it)
        if (m_slots[size_t(slot)].obj.data() == obj) return slot;
    return -1;
}

int ComponentList::indexOfSlot(int slot) const
{
    if (slot < m_firstHole) return slot;
    int before = 0;
    for (int i = slot; i > 0; i -= lowBit(i)) before += m_tree[size_t(i)]; // slots 0 .. slot-1
    return before;
}

int ComponentList::slotOfIndex(int index) const
{
    // the smallest slot with index + 1 used slots up to it
    const int n = int(m_tree.size()) - 1;
    int step = 1;
    while (step * 2 <= n) step *= 2;
    int pos = 0;
    int left = index + 1;
    for (; step > 0; step /= 2) {
        const int next = pos + step;
        if (next <= n && m_tree[size_t(next)] < left) {
            pos = next;
            left -= m_tree[size_t(next)];
        }
    }
    return pos; // 1-based pos + 1, minus one for the 0-based slot
}

void ComponentList::remove(int slot)
{
    Slot& s = m_slots[size_t(slot)];
    s.used = false;
    s.obj.clear();
    m_firstHole = std::min(m_firstHole, slot);
    treeAdd(slot, -1);
    --m_count;
    if (!s.key.isEmpty()) {
        const auto it = m_byName.find(s.key);
        if (it != m_byName.end()) {
            eraseSlot(*it, slot);
            if (it->empty()) m_byName.erase(it);
        }
    }
    const auto it = m_byObject.find(s.added);
    if (it != m_byObject.end()) {
        eraseSlot(*it, slot);
        if (it->empty()) m_byObject.erase(it);
    }
    s.key.clear();
    const int holes = int(m_slots.size()) - m_count;
    if (holes > 64 && holes > m_count) compact();
}

void ComponentList::compact()
{
    // The indexes keep their entries: only the slot numbers move down, in
    // order, so the lists stay ascending and no name is hashed again.
    std::vector<int> moved(m_slots.size(), -1);
    std::vector<Slot> kept;
    kept.reserve(size_t(m_count));
    for (size_t slot = 0; slot < m_slots.size(); ++slot) {
        if (!m_slots[slot].used) continue;
        moved[slot] = int(kept.size());
        kept.push_back(std::move(m_slots[slot]));
    }
    m_slots = std::move(kept);
    m_firstHole = std::numeric_limits<int>::max();
    m_tree.assign(1, 0);
    for (size_t slot = 0; slot < m_slots.size(); ++slot) treeAppend(1);
    for (std::vector<int>& list : m_byName)
        for (int& slot : list) slot = moved[size_t(slot)];
    for (std::vector<int>& list : m_byObject)
        for (int& slot : list) slot = moved[size_t(slot)];
}

void ComponentList::treeAppend(int used)
{
    // node i covers slots (i - lowBit(i), i]: its own flag plus the nodes below it
    const int i = int(m_tree.size());
    int sum = used;
    for (int j = i - 1; j > i - lowBit(i); j -= lowBit(j)) sum += m_tree[size_t(j)];
    m_tree.push_back(sum);
}

void ComponentList::treeAdd(int slot, int delta)
{
    const int n = int(m_tree.size()) - 1;
    for (int i = slot + 1; i <= n; i += lowBit(i)) m_tree[size_t(i)] += delta;
}

} // namespace qr
