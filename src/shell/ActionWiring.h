#pragma once
// The event actions of the main window's event engine.
#include "actions/ActionHost.h"

namespace qr {
class MainWindow;
class Shell;
class ConfigWriteQueue;
class WavePlayer;
void wireEventActions(Shell& shell);

// What the pop-up windows' event engines share with the main window's: the
// event sound, the notice marker, the queue their rows are stored through
// and the outbox throttles given through it. All are null before the main window's
// event actions are wired (or when it has no event engine).
struct SharedEventParts {
    WavePlayer* eventSound = nullptr;
    int* noticeMarker = nullptr;
    ConfigWriteQueue* rowWrites = nullptr;
    actions::MailThrottles* throttles = nullptr;
};
SharedEventParts sharedEventParts(MainWindow& main);
// Ends the events' row queue (its last try, its lines) while the file log is
// still open; the queue itself stays until the main window goes.
void endEventWrites(MainWindow& main);
} // namespace qr
