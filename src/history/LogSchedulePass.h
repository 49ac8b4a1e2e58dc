#pragma once
// The schedule pass of the history logger: walks LogSchedules in order and
// appends a taglog row (as values) for every schedule that is due. Each
// schedule text is read once (at its first pass after a rebuild); a pass
// with nothing due costs a few comparisons per schedule.
//
// Schedule forms ("@name" after any of them takes the reference time from
// that variable's date-time value, the clock when it has none):
//   ":mm"   once an hour at that minute      "hh:mm"  once a day at that time
//   "=n"    at every minute divisible by n   "*"      paused
//   "MQ..." logged on every update instead   other colon texts: never
//   "n"     every n milliseconds             blank    at every change of the value
//            (with "@": and only when the source time changed)
//   blank with "@": at every change of the source time.
// A number that does not read writes no row and logs one line.
#include "registry/VariableRegistry.h"

namespace qr {

// Returns the number of rows appended to registry.LogQueue.
int RunLogSchedules(VariableRegistry& registry);

} // namespace qr
