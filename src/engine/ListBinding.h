#pragma once
// The rule both parser bindings share: a name is a variable when a value
// list has an entry of that name (first entry, ignoring letter case), and
// its value is that entry's value part, where the registry's binding reads
// an empty value as "0".
//
// A parser whose two events are a ListBinding's (ListFindVar and
// ListVarValue of the same binding) may read the list by position: a kept
// tree remembers where each of its variables stands and reads the value
// there for as long as the list's layout stays (ValueList::layoutGeneration),
// which gives exactly what asking the events would give.
#include "registry/ValueList.h"

#include <QString>

namespace qr {

class ListBinding {
public:
    ListBinding(const ValueList& list, bool emptyReadsZero) : m_list(&list), m_emptyReadsZero(emptyReadsZero) {}

    const ValueList& list() const { return *m_list; }
    bool emptyReadsZero() const { return m_emptyReadsZero; }

    // True when the list has an entry with this name (ignoring case).
    bool find(const QString& name) const
    {
        m_found = m_list->indexOfName(name);
        return m_found >= 0;
    }
    // The value of the first such entry by the binding's rule; "0" when there
    // is none.
    void value(const QString& name, QString& value) const;
    // The value at a position the list gave for a name, by the same rule.
    const QString& valueAt(int i) const
    {
        const QString& stored = m_list->entry(i).value;
        return stored.isEmpty() && m_emptyReadsZero ? zero() : stored;
    }

    static const QString& zero();

private:
    const ValueList* m_list;
    bool m_emptyReadsZero;
    // Index found by the last find, taken by the value call that the parser
    // makes right after it for the same name (saves a second lookup).
    mutable int m_found = -1;
};

// The parser events of a ListBinding; the parser recognises them by type.
struct ListFindVar {
    const ListBinding* binding;
    bool operator()(const QString& name) const { return binding->find(name); }
};
struct ListVarValue {
    const ListBinding* binding;
    void operator()(const QString& name, QString& value) const { binding->value(name, value); }
};

} // namespace qr
