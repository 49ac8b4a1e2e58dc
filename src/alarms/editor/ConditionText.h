#pragma once
// The condition text that the event engine evaluates, written when a
// TagCondition row is posted: the variable name, the operator and the value
// part. "!" is written as "<>". Keywords become numbers: TRUE and ON give 1,
// FALSE and OFF give 0 (in any case, the whole value only).
//
// The Event page also reads numbers: a negative number is put in
// parentheses, so "Level < -5" reads as a comparison; ISNEWVALUE is written
// in upper case. The event list window takes every other value as typed.
#include <QString>

namespace qr {

enum class ConditionRules { EventPage, EventList };

QString conditionParameter(const QString& variable, const QString& symbol, const QString& dataValue,
                           ConditionRules rules = ConditionRules::EventPage);

} // namespace qr
