#pragma once
// Text templates: a variable's name between "{" and "}" stands for its
// current value. The expansion is shared by every template operation; they
// differ only in how a name becomes a value text.
#include <QString>
#include <functional>

namespace qr {

// The common expansion. The template is scanned from the left: each "{"
// followed later by a "}" gives a name (the text between them, which may be
// empty or hold "{"), and every occurrence of "{" name "}" in the template's
// own text is replaced by valueOf(name). A "{" without a following "}" ends
// the scan, leaving the rest as it is. Values are inserted as they are: a
// value holding "{X}" is never expanded, not even by a later placeholder
// {X} of the template.
QString expandTemplate(const QString& text, const std::function<QString(const QString& name)>& valueOf);

// UpdateREQ: the raw current value of each name (first entry whose name
// equals it ignoring case), "0" for a name that has no entry. Values is the
// registry's value list (anything with indexOfName and valueAt).
template <class Values>
QString UpdateREQ(const QString& text, const Values& currentValues)
{
    return expandTemplate(text, [&currentValues](const QString& name) {
        const int i = currentValues.indexOfName(name);
        return i < 0 ? QStringLiteral("0") : currentValues.valueAt(i);
    });
}

} // namespace qr
