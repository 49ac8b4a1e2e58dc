#include "engine/ParserBinding.h"

#include "engine/CLineParser.h"

namespace qr {

namespace {

const QString& zeroText()
{
    static const QString zero = QStringLiteral("0");
    return zero;
}

// The index of the first entry of that name: the one FindVar just found for
// it when the parser asks right after, otherwise a fresh lookup.
int takeIndex(const ValueList& list, int& found, const QString& name)
{
    const int i = found;
    found = -1;
    if (i >= 0 && i < list.count()) {
        const ValueList::Entry& e = list.entry(i);
        if (e.hasSeparator && sameName(e.name, name)) return i;
    }
    return list.indexOfName(name);
}

} // namespace

bool RegistryBinding::FindVar(const QString& name) const
{
    m_found = m_list->indexOfName(name);
    return m_found >= 0;
}

void RegistryBinding::VarValue(const QString& name, QString& value) const
{
    const int i = takeIndex(*m_list, m_found, name);
    if (i < 0) {
        value = zeroText();
        return;
    }
    const QString& stored = m_list->entry(i).value;
    value = stored.isEmpty() ? zeroText() : stored;
}

void RegistryBinding::bind(TLineParser& parser) const&
{
    parser.OnFindVar = [this](const QString& name) { return FindVar(name); };
    parser.OnVarValue = [this](const QString& name, QString& value) { VarValue(name, value); };
}

bool ScratchBinding::FindVarOne(const QString& name) const
{
    m_found = m_list->indexOfName(name);
    return m_found >= 0;
}

void ScratchBinding::VarValueOne(const QString& name, QString& value) const
{
    const int i = takeIndex(*m_list, m_found, name);
    value = i < 0 ? zeroText() : m_list->entry(i).value;
}

void ScratchBinding::bind(TLineParser& parser) const&
{
    parser.OnFindVar = [this](const QString& name) { return FindVarOne(name); };
    parser.OnVarValue = [this](const QString& name, QString& value) { VarValueOne(name, value); };
}

void placeScratchEntry(ValueList& scratch, const QString& name, const QString& rawValue)
{
    const int i = scratch.indexOfName(name);
    scratch.beginUpdate();
    if (i < 0) scratch.append(name, rawValue);
    else scratch.setEntry(i, {name, rawValue, true});
    scratch.endUpdate();
}

} // namespace qr
