#pragma once
// The two ways a formula parser learns what a name means.
//
// RegistryBinding answers from the current values of the registry: the value
// formulas, conditions and event conditions see every variable, and a
// variable whose value is still empty reads as "0".
//
// ScratchBinding answers from a scratch list of raw values (the data module's
// DataNew, the main window's MainDataNew): a scaling formula sees only the
// names placed there, each with its last raw value, which may be empty.
//
// Both answer from the list's hash index (first entry with that name, ignoring
// letter case) and hand out the stored text without copying it. A binding
// refers to its list; the list must outlive every parser bound to it.
#include "engine/ListBinding.h"
#include "registry/ValueList.h"

#include <QString>

namespace qr {

class TLineParser;

class RegistryBinding : ListBinding {
public:
    explicit RegistryBinding(const ValueList& currentValues) : ListBinding(currentValues, true) {}

    // True when the list has an entry with this name (ignoring case).
    bool FindVar(const QString& name) const { return find(name); }
    // Value part of the first such entry; "0" when there is none or when the
    // value part is empty.
    void VarValue(const QString& name, QString& value) const { ListBinding::value(name, value); }

    // Sets the parser's OnFindVar/OnVarValue to this binding, which must
    // outlive that use (the owner keeps it as a member). Callers bind again
    // before every Parse: one parser alternates between bindings.
    void bind(TLineParser& parser) const&;
    void bind(TLineParser& parser) const&& = delete;
};

class ScratchBinding : ListBinding {
public:
    explicit ScratchBinding(const ValueList& scratch) : ListBinding(scratch, false) {}

    // True when the scratch list has an entry with this name (ignoring case).
    bool FindVarOne(const QString& name) const { return find(name); }
    // Value part of the first such entry, possibly empty; "0" when there is
    // none.
    void VarValueOne(const QString& name, QString& value) const { ListBinding::value(name, value); }

    void bind(TLineParser& parser) const&;
    void bind(TLineParser& parser) const&& = delete;
};

// Places a variable's raw value in a scratch list: the entry name "=" raw
// replaces the first entry of that name (ignoring case), or is appended when
// there is none. Entries are never removed, so the list keeps the last raw
// value of every variable that was ever scaled.
void placeScratchEntry(ValueList& scratch, const QString& name, const QString& rawValue);

} // namespace qr
