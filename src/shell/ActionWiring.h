#pragma once
// The event actions of the main window's event engine.
namespace qr {
class MainWindow;
class Shell;
class WavePlayer;
void wireEventActions(Shell& shell);

// What the pop-up windows' event engines share with the main window's: the
// event sound and the notice marker. Both are null before the main window's
// event actions are wired (or when it has no event engine).
struct SharedEventParts {
    WavePlayer* eventSound = nullptr;
    int* noticeMarker = nullptr;
};
SharedEventParts sharedEventParts(MainWindow& main);
} // namespace qr
