#pragma once
// The alarms and the event engine on the main window: the alarm scan on
// TimeAlarm, the banner click, the siren on ComPort, the last-alarm bar of
// the main tick, the top-bar click and the event engine on VrEvent.
#include "alarms/AlarmHost.h"
#include "alarms/AlarmScan.h"
#include "alarms/AlarmStateWriter.h"
#include "alarms/EventEngine.h"
#include "alarms/LastAlarmBar.h"
#include "alarms/SirenPort.h"
#include "alarms/TopBarClick.h"
#include "platform/LockTries.h"
#include "platform/WavePlayer.h"

#include <memory>

namespace qr {

class Shell;

struct AlarmSide {
    WavePlayer abcWaveFile1{QStringLiteral("abcWaveFile1")};
    std::unique_ptr<SirenPort> siren;
    std::unique_ptr<AlarmStateWriter> stateWriter; // the scan's states, off the main thread
    AlarmHost host;
    std::unique_ptr<AlarmScan> scan;
    std::unique_ptr<EventEngine> events;
    bool eventsStale = true; // the panel or the registry changed: the engine reads its rows again
    // Another program held the file as the engine read its rows: no pass
    // runs until a look finds the file free and the next tick reads them.
    bool eventsWaitForFile = false;
    // Reads in vain in a row: the first few are taken for a brief write of
    // the program's own and tried again on the next ticks, not yet an outage;
    // a lock met while one of its writers is in its transaction is not counted.
    LockTries eventsLockTries;
    // The outage is in the file log; it ends only when a read goes through,
    // so a look that finds the file free for a moment logs no second line.
    bool eventsOutageLogged = false;
    QObject* eventsOwner = nullptr; // the main window: the look is its child
    QString configPath;
    std::unique_ptr<LastAlarmBar> lastAlarm;
    AlarmLogToggle alarmLog;
};

// Called once the main tick's windows are in place.
void wireAlarms(Shell& shell);

// The engine reads the rows of the panel on screen when it holds another
// panel's or they went stale (the panel was built again). The read never
// waits out another program's lock: while the file is held the rows are read
// once it is free. True when the engine holds the rows of that panel.
bool loadEventsOnScreen(AlarmSide& a, int currentPanelId);

} // namespace qr
