#pragma once
// The alarm scan (TimeAlarm's handler): one pass compares every alarm
// point's current value with its limits, keeps TagVariable.AlarmPriority in
// step with the state found and raises an alarm on each entry into an alarm
// state: an alarmlog row queued for the history writer, IsAlarm set, the
// banner red and the sound or the siren started. The banner, sound and siren
// never wait for the history server; the rows wait in the queue.
//
// The stored AlarmPriority of every point is read once and then kept here, so
// a pass touches the configuration database only when a state changes. The
// limits are converted once as well. reload() reads both again; the shell
// calls it whenever the registry rebuilds its alarm points. The states a
// pass changes are stored together at its end, by the host's writer off the
// main thread.
#include "alarms/AlarmClassify.h"
#include "alarms/AlarmHost.h"
#include "alarms/AlarmStateWriter.h"

#include <vector>

namespace qr {

class MarkedTimer;

class AlarmScan {
public:
    explicit AlarmScan(AlarmHost& host) : m_host(host) {}

    // The OnTimer handler: nothing before values exist or while the Tag is
    // 99; otherwise the timer is off for the length of one pass and comes
    // back at 100 ms afterwards, also when the pass meets an error.
    void TimeAlarmTimer(MarkedTimer& timer);
    // One pass over all alarm points.
    void pass();
    // Reads the stored priorities and the limits again.
    void reload();

private:
    struct PointState {
        int id = 0;
        int stored = NoRow;         // TagVariable.AlarmPriority as stored
        bool limitsOk = false;
        AlarmLimits limits;
        bool badValueLogged = false; // one file-log line per bad value run
    };
    static constexpr int NoRow = -1;

    void ensureState();
    void testNumeric(AlarmPoint& point, PointState& state);
    void testBoolean(AlarmPoint& point, PointState& state);
    void raise(AlarmPoint& point, PointState& state, const AlarmRaise& values, bool numeric);
    void storeNormal(PointState& state);
    // Stages a row's new state for the end of the pass.
    void write(int id, const AlarmStateWriter::State& state);
    // Hands the states staged so far to the writer, or stores them here when
    // the host has none.
    void commitWrites();

    AlarmStateWriter::Batch m_writes;
    AlarmHost& m_host;
    std::vector<PointState> m_points;
};

} // namespace qr
