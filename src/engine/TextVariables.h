#pragma once
// The text program variables ("ASCII Strings"): the paced timer
// TimeStringVar walks the kind's program table every 100 ms like the numeric
// timers, with the text kind's sources. A record's Scaling gives a field of
// a JSON text ("$"), a piece of the serial text ("COM"), a conditional
// outcome ("?"), the expansion of a JSON array held by another variable
// ("@"), a copy of the variable it names, or a formula; with no Scaling, a
// DefaultData holding "{" is a template filled with current values. Text
// values are never scaled and never logged.
//
// An "@" source turns every field of every object of the array into an
// entry of its own, an ArrayFieldVariable: the owner's name, the object
// number and the field number, each at least three digits (Tbl001002),
// appended to both value lists when first seen and stored by the store
// convention afterwards. These entries have no record: they are never
// published and live until the next rebuild.
#include "engine/ProgramVariables.h"

#include <QString>
#include <functional>

namespace qr {

class MarkedTimer;
class TLineParser;
class TimerParsers;

// How an array expansion ended.
enum class ArrayExpansion {
    Done,    // every object that was found has been stored (maybe none)
    EndPass, // the payload holds no list and no object: the pass ends here
};

// Expands the JSON array text `payload` into the entries of `owner` (see
// above). Cut by text, not parsed: made for lists of flat objects whose
// fields hold numbers, texts, true, false, null or date-times. `now` is the
// current day count, which a quoted "...T..." text that is no date-time reads as.
ArrayExpansion expandArrayFields(VariableRegistry& registry, const QString& owner, const QString& payload, double now);

// The text stored for the raw value of one array field: a date-time text
// written "yyyy-mm-dd hh:nn:ss"; a quoted text without its quotes; null and
// NAN as "0"; a plain number through single precision in the general format
// (23.1 gives 23.1000003814697); texts with ":", "-" or "/" (negative numbers
// too) and other words as they are.
QString arrayFieldValue(const QString& raw, double now);

class TextVariables : public ProgramTimerBase {
public:
    TextVariables(VariableRegistry& registry, TimerParsers& parsers) : ProgramTimerBase(registry, parsers) {}

    // One tick of TimeStringVar: a programPass over the text table.
    void TimeStringVarTimer(const MarkedTimer& timer);

private:
    RecordStep compute(VariableRecord& record, TLineParser& parser);
};

} // namespace qr
