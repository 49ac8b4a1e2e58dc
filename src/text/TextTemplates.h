#pragma once
// Text templates: a variable's name between "{" and "}" stands for its
// current value. The expansion is shared by every template operation; they
// differ only in how a name becomes a value text.
#include "text/NumberFormat.h"
#include "text/NumberText.h"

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

// UpdateCSV: the raw value of every name that has an entry, defined or not,
// "0" for any other: the same expansion as UpdateREQ (a variable's
// definition changes none of its values), under the name the actions use
// for the value texts they write.
template <class Values>
QString UpdateCSV(const QString& text, const Values& currentValues)
{
    return UpdateREQ(text, currentValues);
}

// A variable's definition as the templates read it: a row of the ListVar
// query ("SELECT Notes, DataType, DataDisplay, TagDataFormat FROM TagVariable
// ORDER BY Notes").
struct VariableDefinition {
    QString Notes;
    QString DataType;
    QString DataDisplay;
    QString TagDataFormat;
};

// Whether UpdateMES writes a variable's value as it is: texts, dates and
// times, and every variable without a display mask.
inline bool showsRawValue(const VariableDefinition& d)
{
    return d.TagDataFormat.isEmpty() || d.DataDisplay == u"ASCII Strings" || d.DataDisplay == u"Function Date"
        || d.DataDisplay == u"Function Time" || d.DataDisplay == u"Function DateTime";
}

// The two operations below take the definitions as a lookup of the row
// whose Notes equals the whole name, letter case included (anything with
// `const VariableDefinition* find(const QString& notes) const`, nullptr when
// there is none). The caller hands over the definitions as stored at the time
// of the call.

// UpdateMES: a name without an entry or without a definition gives "0"; a
// numeric variable with a mask gives its value formatted with the mask;
// everything else its raw value. A value is read as a number as the formula
// language reads it, so a result beyond the double range ("1E600") is
// formatted too. A value that is no number under a mask raises
// EConvertError, and nothing is returned.
template <class Values, class Definitions>
QString UpdateMES(const QString& text, const Values& currentValues, const Definitions& definitions)
{
    return expandTemplate(text, [&](const QString& name) {
        const int i = currentValues.indexOfName(name);
        if (i < 0) return QStringLiteral("0");
        const VariableDefinition* d = definitions.find(name);
        if (!d) return QStringLiteral("0");
        const QString value = currentValues.valueAt(i);
        if (showsRawValue(*d)) return value;
        double number = 0;
        if (TryStrToFloat(value, number)) return FormatFloat(d->TagDataFormat, number);
        long double extended = 0;
        if (TryStrToFloat(QStringView(value), extended)) return FormatFloatExtended(d->TagDataFormat, extended);
        return FormatFloat(d->TagDataFormat, StrToFloat(value)); // raises the conversion error
    });
}

// UpdateQRY: the raw value of a variable that has an entry and a
// definition, "0" for any other name.
template <class Values, class Definitions>
QString UpdateQRY(const QString& text, const Values& currentValues, const Definitions& definitions)
{
    return expandTemplate(text, [&](const QString& name) {
        const int i = currentValues.indexOfName(name);
        if (i < 0 || !definitions.find(name)) return QStringLiteral("0");
        return currentValues.valueAt(i);
    });
}

} // namespace qr
