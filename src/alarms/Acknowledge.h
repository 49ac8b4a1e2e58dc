#pragma once
// The acknowledge (a click on the alarm banner, also the event action
// "STOP ALARM"): for every variable in alarm an "Acknowledged" row is queued
// for alarmlog, the banner turns lime and the variable's sound or siren is
// silenced. It never waits for the history server. It leaves IsAlarm, the
// stored priority and the latches alone: the alarm stays recorded as active
// until the alarm log window releases it.
#include "alarms/AlarmHost.h"

namespace qr {

void PanAlarmClick(const AlarmHost& host);

} // namespace qr
