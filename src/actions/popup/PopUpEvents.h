#pragma once
// The event engine of a pop-up panel window: the main window's engine and
// action stage with a pop-up window's rules, over the window's own widgets
// and its own in-memory indexes and latches, so the main window's events and
// each pop-up's fire and release on their own. They share the main window's
// value lists, notice, outbox and event sound.
//
// The window installs it after it has built its panel and uninstalls it when
// it closes. A layout preview installs nothing: it runs no events.
#include "actions/ActionStage.h"
#include "alarms/EventEngine.h"
#include "engine/CLineParser.h"

#include <QObject>
#include <functional>
#include <memory>

namespace qr {

class MarkedTimer;
class PanelHost;
class ConfigWriteQueue;
class WavePlayer;
class WritePaths;

struct PopUpEventsSetup {
    WritePaths* writes = nullptr;      // value writes (device and program variables); none writes nothing
    WavePlayer* eventSound = nullptr;  // the main window's second wave player
    int* noticeMarker = nullptr;       // the main window's notice marker
    // the rows the actions store; none: the window's stage keeps its own queue
    ConfigWriteQueue* rowWrites = nullptr;
    // the outbox throttles stored through rowWrites; none: the window's stage keeps its own
    actions::MailThrottles* throttles = nullptr;
    // Closes the window; called once, after the pass in which a "CLOSE"
    // action ran, from the event loop (never from inside the pass).
    std::function<void()> closeWindow;
};

class PopUpEvents : public QObject {
    Q_OBJECT
public:
    // Reads the events of panelId and, when it has any, starts the window's
    // 100 ms timer "Timer2" that runs a pass on each tick. The object is a
    // child of host and replaces one installed before. The host must have
    // its components, surface, registry and connection set, and its build
    // done (the actions find their widgets among the host's components).
    static PopUpEvents* install(PanelHost& host, int panelId, PopUpEventsSetup setup);
    // Stops the timer and drops the engine; safe when none is installed.
    static void uninstall(PanelHost& host);
    static PopUpEvents* of(const PanelHost& host);

    MarkedTimer* timer() const { return m_timer; } // Timer2 (none when the panel has no events)
    EventEngine& engine() { return m_engine; }
    actions::ActionStage& stage() { return m_stage; }

    // The timer's handler: one pass; returns at once while the timer's Tag is 99.
    void Timer2Timer();

private:
    PopUpEvents(PanelHost& host, PopUpEventsSetup setup);

    PanelHost& m_host;
    std::function<void()> m_closeWindow;
    TLineParser m_parser; // the window's own: no other engine's pass uses it
    EventEngine m_engine;
    actions::ActionStage m_stage;
    MarkedTimer* m_timer = nullptr;
    bool m_closing = false;
};

} // namespace qr
