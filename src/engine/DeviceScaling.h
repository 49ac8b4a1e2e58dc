#pragma once
// The scaling the device poll runs on a raw device value: the variable's
// scaling formula on the parser of the device timer of its kind. A formula
// that does not parse is raised, so the poll logs it once for the record and
// the old value stays.
#include "registry/DevicePoll.h"

namespace qr {

class TimerParsers;
class ValueList;

DevicePoll::Scaler deviceScaler(TimerParsers& parsers, ValueList& dataNew);

} // namespace qr
