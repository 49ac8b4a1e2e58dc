#pragma once
// A form's ordered list of the components it owns, each with a name and an
// integer Tag, kept in creation order: handlers find a component by name,
// ask its index in the window's list and free it by name. Names are found
// ignoring letter case through a hash index.
//
// Removing a component leaves a hole in its slot instead of moving every
// later one; a count of the slots in use (a Fenwick tree) turns a slot into
// its index and back in O(log n), so that freeing one of thousands of
// components (a retransmit timer per acknowledged message) costs no
// re-index. The holes are squeezed out once they outnumber the components.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <limits>
#include <vector>

namespace qr {

class ComponentList {
public:
    // Appends obj under name (set as its objectName) with the given Tag.
    // Returns its index.
    int add(QObject* obj, const QString& name, int tag = 0);

    int count() const { return m_count; }
    QObject* at(int index) const;
    int indexOf(const QString& name) const;     // -1 when none
    int indexOf(const QObject* obj) const;      // -1 when none
    QObject* find(const QString& name) const;   // nullptr when none
    template <class T> T* findAs(const QString& name) const { return qobject_cast<T*>(find(name)); }

    // Removes the component named name from the list and deletes it. Later
    // components move down one index. False when there is none.
    bool freeByName(const QString& name);
    // Frees every component of that name (names need not be unique).
    void freeAllByName(const QString& name);
    // Removes obj from the list without deleting it (it was destroyed elsewhere).
    void forget(const QObject* obj);

    static int tagOf(const QObject* obj);
    static void setTag(QObject* obj, int tag);

private:
    struct Slot {
        QPointer<QObject> obj;
        const QObject* added = nullptr; // the pointer it was added with (its key in m_byObject)
        QString key;                    // lower-case name
        bool used = true;
    };

    int slotOfName(const QString& key) const;       // first slot in use whose component lives; -1 none
    int slotOfObject(const QObject* obj) const;     // -1 none
    int indexOfSlot(int slot) const;                // the number of used slots before it
    int slotOfIndex(int index) const;               // the index-th used slot
    void remove(int slot);
    void compact();
    void treeAppend(int used);
    void treeAdd(int slot, int delta);

    std::vector<Slot> m_slots;
    std::vector<int> m_tree{0};                        // Fenwick tree over the used flags, 1-based
    int m_count = 0;                                   // slots in use
    int m_firstHole = std::numeric_limits<int>::max(); // the lowest slot not in use
    QHash<QString, std::vector<int>> m_byName;         // lower-case name -> used slots, ascending
    QHash<const QObject*, std::vector<int>> m_byObject; // pointer -> used slots, ascending
};

} // namespace qr
