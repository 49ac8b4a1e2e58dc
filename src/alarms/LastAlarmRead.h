#pragma once
// The read of the history view lastalarm (the newest alarmlog row with an
// AlarmFlag above 0) over a connection of the calling thread, opened from
// HistoryServerSettings with its time-out for each read and removed again
// (the last-alarm bar calls it on its worker thread).
#include "common/HistoryServerSettings.h"

#include <QString>
#include <functional>
#include <optional>

namespace qr {

struct LastAlarmRecord {
    double AlarmDateTime = 0; // day count
    int AlarmFlag = 0;
    QString AlarmMessage;
    int ID = 0;
    double DataValue = 0;
};

// None when the view has no row; throws EDatabaseError (without the
// password) when the server cannot be reached or the read fails.
std::optional<LastAlarmRecord> readLastAlarm(const HistoryServerSettings& settings);

using LastAlarmReader = std::function<std::optional<LastAlarmRecord>(const HistoryServerSettings&)>;

} // namespace qr
