/*
 * Builds the condition text from the variable, the operator and the value, after valuePart
 * rewrites the value under the chosen rules.
 */
#include "alarms/editor/ConditionText.h"

#include "text/NumberText.h"

namespace qr {

namespace {

QString valuePart(const QString& dataValue, ConditionRules rules)
{
    if (rules == ConditionRules::EventPage) {
        double number = 0;
        // On the Event page a number returns here, before the keyword checks: "-5" gives "(-5)",
        // and "7" comes back as typed.
        if (TryStrToFloat(dataValue, number))
            return number < 0 ? QLatin1Char('(') + dataValue.trimmed() + QLatin1Char(')') : dataValue;
    }
    const QString upper = dataValue.toUpper();
    if (upper == QLatin1String("TRUE") || upper == QLatin1String("ON")) return QStringLiteral("1");
    if (upper == QLatin1String("FALSE") || upper == QLatin1String("OFF")) return QStringLiteral("0");
    if (rules == ConditionRules::EventPage && upper == QLatin1String("ISNEWVALUE")) return upper;
    return dataValue;
}

} // namespace

QString conditionParameter(const QString& variable, const QString& symbol, const QString& dataValue, ConditionRules rules)
{
    const QString value = valuePart(dataValue, rules);
    // For example, "Level", "!" and "off" give "Level <> 0".
    if (symbol == QLatin1String("!")) return variable + QStringLiteral(" <> ") + value;
    return variable + QLatin1Char(' ') + symbol + QLatin1Char(' ') + value;
}

} // namespace qr
