#pragma once
// The per-variable rules of the registry rebuild that need no database: the
// initial value text and the scaling and JSON sources of a subscribed
// variable.
#include <QString>
#include <optional>

namespace qr::reload {

// Initial value of a variable (the same text goes into both value lists):
// empty DefaultData gives "" for "ASCII Strings" and "0" otherwise; a
// DefaultData holding the variable's own name (a scaling formula) gives "0";
// a choice list "[A:B]" gives the text from its second character up to the
// first ":"; two alternatives "a:b" give "a" for "ASCII Strings" and "0"
// otherwise; anything else is taken as stored.
QString initialValue(const QString& notes, const QString& dataDisplay, const QString& defaultData);

// ScalingList and JSONPairList values of a subscribed variable. Only a
// DefaultData that is neither empty, nor a number, nor holds a ":" is a
// scaling formula; only then does a "$" source become the JSON key source.
struct SubscribeSources {
    QString scaling;
    QString jsonPair;
};
SubscribeSources subscribeSources(const QString& defaultData, const QString& scaling);

} // namespace qr::reload
