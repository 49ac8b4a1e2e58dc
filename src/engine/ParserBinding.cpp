/*
 * Connects a formula parser's name callbacks to a value list, and places raw values into a scratch
 * list. value() first tries the index that find left in m_found, then falls back to a lookup by
 * name.
 */
#include "engine/ParserBinding.h"

#include "engine/CLineParser.h"

namespace qr {

const QString& ListBinding::zero()
{
    static const QString zero = QStringLiteral("0");
    return zero;
}

void ListBinding::value(const QString& name, QString& value) const
{
    // the entry find just found for this name when the parser asks right
    // after, otherwise a fresh lookup
    int i = m_found;
    // Reset on every call, so a remembered index serves only the one value request that follows
    // its find.
    m_found = -1;
    // The remembered entry is used only if it is still in range, still has a separator and still
    // carries this name; otherwise the list is searched.
    if (i < 0 || i >= m_list->count() || !m_list->entry(i).hasSeparator || !sameName(m_list->entry(i).name, name))
        i = m_list->indexOfName(name);
    value = i < 0 ? zero() : valueAt(i);
}

namespace {

void bindList(TLineParser& parser, const ListBinding& binding)
{
    parser.OnFindVar = ListFindVar{&binding};
    parser.OnVarValue = ListVarValue{&binding};
}

} // namespace

void RegistryBinding::bind(TLineParser& parser) const& { bindList(parser, *this); }

void ScratchBinding::bind(TLineParser& parser) const& { bindList(parser, *this); }

void placeScratchEntry(ValueList& scratch, const QString& name, const QString& rawValue)
{
    const int i = scratch.indexOfName(name);
    // The update bracket surrounds both the append case and the replace case.
    scratch.beginUpdate();
    if (i < 0) scratch.append(name, rawValue);
    else scratch.setEntry(i, {name, rawValue, true});
    scratch.endUpdate();
}

} // namespace qr
