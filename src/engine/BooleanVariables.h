#pragma once
// The Boolean program variables: the paced timer TimeCoilVar walks the
// kind's program table every 100 ms like the numeric timers, with the
// Boolean kind's sources. A record's Scaling gives a field of a JSON text
// ("$", stored as cut: true stays true), a piece of the serial text ("COM"),
// a list match against another variable's value ("?") or a formula whose
// logical result is stored as "1" or "0". Sources beginning with "*" (a
// device address) or "@" compute nothing: such a variable holds what
// operators and the MQTT receive path write, and is still published when
// that changes. Boolean values are never scaled and never logged.
#include "engine/ProgramVariables.h"

#include <QString>
#include <functional>

namespace qr {

class MarkedTimer;
class TLineParser;
class TimerParsers;

// "?" item ":" item ...: "1" when an item contains the watched value (both
// upper-cased, so letter case does not count and a part of an item matches),
// "0" otherwise and for an empty watched value.
QString listMatchValue(const QString& source, const QString& watched);

// The text stored for a formula's result: "TRUE" gives "1", "FALSE" "0". A
// result that is neither (a formula that is only a variable name, or
// arithmetic) gives "1" for a number other than 0 and for "true" in any
// letter case, "0" otherwise.
QString booleanFormulaValue(const QString& result);

class BooleanVariables : public ProgramTimerBase {
public:
    BooleanVariables(VariableRegistry& registry, TimerParsers& parsers) : ProgramTimerBase(registry, parsers) {}

    // One tick of TimeCoilVar: a programPass over the Boolean table. A record
    // without an entry of its own above the operator entry is skipped whole.
    void TimeCoilVarTimer(const MarkedTimer& timer);

private:
    RecordStep compute(VariableRecord& record, TLineParser& parser);
};

} // namespace qr
