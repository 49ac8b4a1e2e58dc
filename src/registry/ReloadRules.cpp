/*
 * Derives, from a variable's stored texts alone, its initial value and, for a subscribed variable,
 * its scaling formula and JSON key source.
 */
#include "registry/ReloadRules.h"

#include "common/ValueKind.h"
#include "registry/VariableRowText.h"
#include "text/NumberText.h"

namespace qr::reload {

QString initialValue(const QString& notes, const QString& dataDisplay, const QString& defaultData)
{
    const bool ascii = formulaKindOf(dataDisplay) == int(ValueKind::AsciiString);
    if (defaultData.isEmpty()) return ascii ? QString() : QStringLiteral("0");
    if (scalesByOwnName(notes, defaultData)) return QStringLiteral("0");
    const int colon = defaultData.indexOf(QLatin1Char(':'));
    // A choice list yields its first option: "[On:Off]" has its colon at 3, giving "On"; a colon
    // at 1, or none, gives empty text.
    if (defaultData.contains(QLatin1Char('['))) return colon > 1 ? defaultData.mid(1, colon - 1) : QString();
    if (colon >= 0) return ascii ? defaultData.left(colon) : QStringLiteral("0");
    return defaultData;
}

SubscribeSources subscribeSources(const QString& defaultData, const QString& scaling)
{
    if (defaultData.isEmpty() || defaultData.contains(QLatin1Char(':'))) return {};
    const QString formula = defaultData.trimmed();
    double number = 0;
    // A plain number is a fixed default, not a formula, so it gives no sources.
    if (TryStrToFloat(formula, number)) return {};
    SubscribeSources s;
    s.scaling = formula;
    if (scaling.startsWith(QLatin1Char('$'))) s.jsonPair = scaling.trimmed();
    return s;
}

} // namespace qr::reload
