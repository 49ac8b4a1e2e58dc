#pragma once
// A form's ordered list of the components it owns, each with a name and an
// integer Tag, so that "find component by name", "component index in the
// window's list" and "free by name" behave as on the original forms. Names
// are found ignoring letter case through a hash index.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <vector>

namespace qr {

class ComponentList {
public:
    // Appends obj under name (set as its objectName) with the given Tag.
    // Returns its index.
    int add(QObject* obj, const QString& name, int tag = 0);

    int count() const { return int(m_items.size()); }
    QObject* at(int index) const;
    int indexOf(const QString& name) const;     // -1 when none
    int indexOf(const QObject* obj) const;      // -1 when none
    QObject* find(const QString& name) const;   // nullptr when none
    template <class T> T* findAs(const QString& name) const { return qobject_cast<T*>(find(name)); }

    // Removes the component named name from the list and deletes it. Later
    // components move down one index. False when there is none.
    bool freeByName(const QString& name);
    // Removes obj from the list without deleting it (it was destroyed elsewhere).
    void forget(const QObject* obj);

    static int tagOf(const QObject* obj);
    static void setTag(QObject* obj, int tag);

private:
    void reindex();

    std::vector<QPointer<QObject>> m_items;
    QHash<QString, int> m_byName; // lower-case name -> first index
};

} // namespace qr
