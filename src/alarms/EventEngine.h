#pragma once
// The event engine of one window (VrEvent's handler on the main window; a
// pop-up window owns one of its own over its panel). Each pass evaluates
// every event's conditions, which are ANDed: change tests of a variable
// (NEWVALUE), formula conditions and text comparisons. An active event runs
// its actions on every pass, or once per activation with RunOnce; a RunOnce
// event whose conditions stop holding is released: what its actions changed
// is restored and its latch cleared.
//
// The actions belong to the action stage; until it is plugged in, a firing
// queues the event-log rows (tagevent) of the actions that have no new value.
// The rows wait in the history queue, so an outage of the history server
// never holds the pass.
#include "alarms/EventRows.h"
#include "engine/ParserBinding.h"

#include <QString>
#include <functional>
#include <vector>

namespace qr {

class MarkedTimer;
class TLineParser;
class VariableRegistry;

// Where one window's engine differs from the main window's. The defaults
// are the main window's; popUpWindow() gives a pop-up window's.
struct EngineRules {
    // Conditions on "ASCII Strings" variables are compared as texts; when
    // off, every condition without NEWVALUE goes through the parser.
    bool compareTexts = true;
    // A stop mark (Tag 99) set during a pass ends it and disables the timer.
    bool stopMarkEndsPass = true;
    // The release clears the latch before it restores (so a restore that
    // fails leaves the event ready to fire again).
    bool clearLatchFirst = false;
    // Event-log rows carry the time the active step began instead of the
    // time named by "@" in the action name.
    bool stampWithStepTime = false;

    static EngineRules popUpWindow() { return {false, false, true, true}; }
};

class EventEngine {
public:
    // parser: a parser no other caller uses while the pass runs.
    EventEngine(VariableRegistry& registry, TLineParser& parser, QString configConnection);

    EngineRules rules;

    // Runs the event's actions (the active step). The default queues the
    // event-log rows of the actions whose NewDataValue is empty.
    std::function<void(EventEngine&, EventRow&)> runActions;
    // Restores what the actions changed (release step 1 to 3); none by default.
    std::function<void(EventEngine&, EventRow&)> releaseActions;
    // Clears the window's notice marker, so the next event message may show.
    std::function<void()> clearNoticeMarker;
    // Called after every load(): the action stage drops what it read of the old rows.
    std::function<void(EventEngine&)> loaded;

    // For the actions: ends the pass after the event being run; stopEngine
    // also marks the timer stopped (Tag 99), so it is disabled after the pass.
    void endPass() { m_endPass = true; }
    void stopEngine();
    // The event's actions do not run again, RunOnce or not, until its
    // conditions stop holding: an action whose outcome the operator has been
    // told (a panel switch that failed) is not asked again on every pass.
    void holdUntilReleased(int eventId);

    // Reads the panel's events and resolves their indexes; latches start
    // cleared. Every build of the panel calls it.
    void load(int panelId);
    int panelId() const { return m_panelId; }
    std::vector<EventRow>& events() { return m_events; }

    // The OnTimer handler: returns at once while the Tag is 99; a pass that
    // leaves the Tag at 99 (an action stopped the engine) disables the timer.
    void VrEventTimer(MarkedTimer& timer);
    // One pass; timer may be null (tests).
    void pass(MarkedTimer* timer = nullptr);

    // ">" followed by "1" or "0" per evaluated condition; skipped change
    // tests add nothing. Change tests that hold consume the change.
    QString conditionResult(EventRow& event);

    // The tagevent row of one action: the event name with variables filled
    // in, the time (the variable named after "@" in ActionName when it holds
    // a date and time, else now; the active step's start under
    // stampWithStepTime), the item ID and its variable's value.
    void queueEventLogRow(const EventRow& event, const EventActionRow& action);

private:
    bool evaluatesTrue(const QString& expression);
    void activeStep(EventRow& event);
    void releaseStep(EventRow& event);

    VariableRegistry& m_registry;
    TLineParser& m_parser;
    QString m_configConnection;
    RegistryBinding m_binding;
    int m_panelId = 0;
    std::vector<EventRow> m_events;
    MarkedTimer* m_timer = nullptr; // the timer of the pass under way
    bool m_endPass = false;
    double m_stepTime = 0; // when the active step under way began
};

// The default action stage: the event-log row of every action without a new value.
void queueEventLogRows(EventEngine& engine, EventRow& event);

} // namespace qr
