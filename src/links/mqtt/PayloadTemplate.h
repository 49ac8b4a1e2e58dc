#pragma once
// The payload of a value published on a topic, shaped by the publishing
// variable's payload template (its FormatList entry):
//   no entry or an empty template   the trimmed value
//   no "{" but a "#"               the value read as a number, written with
//                                  the template as a number mask
//   "{"                            a JSON template: the publishing variable's
//                                  name is replaced by the value, then the
//                                  values of the members are replaced: a
//                                  variable name by its current value,
//                                  UNIXTIME and TIMESTAMP by the local epoch
//                                  seconds, ISOTIME and CPUTIME by quoted
//                                  local date-time texts
// A template expands in one pass: inserted texts are never scanned or
// replaced again, and values inserted into a JSON template are JSON-escaped.
#include "registry/VariableRegistry.h"

#include <QString>

namespace qr::mqtt {

// `topic` is the trimmed publish topic; `now` the local day count. Throws
// EConvertError when the value is no number under a "#" template.
QString shapePayload(const QString& topic, const QString& message, const VariableRegistry& registry, double now);

} // namespace qr::mqtt
