#include "platform/ComponentList.h"

#include <QVariant>

namespace qr {

int ComponentList::add(QObject* obj, const QString& name, int tag)
{
    obj->setObjectName(name);
    setTag(obj, tag);
    m_items.emplace_back(obj);
    const int index = int(m_items.size()) - 1;
    const QString key = name.toLower();
    if (!name.isEmpty() && !m_byName.contains(key)) m_byName.insert(key, index); // first one wins
    return index;
}

QObject* ComponentList::at(int index) const
{
    if (index < 0 || index >= count()) return nullptr;
    return m_items[size_t(index)].data();
}

int ComponentList::indexOf(const QString& name) const { return m_byName.value(name.toLower(), -1); }

int ComponentList::indexOf(const QObject* obj) const
{
    for (int i = 0; i < count(); ++i)
        if (m_items[size_t(i)].data() == obj) return i;
    return -1;
}

QObject* ComponentList::find(const QString& name) const { return at(indexOf(name)); }

bool ComponentList::freeByName(const QString& name)
{
    const int i = indexOf(name);
    if (i < 0) return false;
    QObject* obj = m_items[size_t(i)].data();
    m_items.erase(m_items.begin() + i);
    reindex();
    delete obj;
    return true;
}

void ComponentList::forget(const QObject* obj)
{
    const int i = indexOf(obj);
    if (i < 0) return;
    m_items.erase(m_items.begin() + i);
    reindex();
}

int ComponentList::tagOf(const QObject* obj) { return obj ? obj->property("Tag").toInt() : 0; }
void ComponentList::setTag(QObject* obj, int tag) { obj->setProperty("Tag", tag); }

void ComponentList::reindex()
{
    m_byName.clear();
    for (int i = count() - 1; i >= 0; --i) {
        const QObject* o = m_items[size_t(i)].data();
        if (o && !o->objectName().isEmpty()) m_byName.insert(o->objectName().toLower(), i);
    }
}

} // namespace qr
