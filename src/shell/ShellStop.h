#pragma once
// Ending the program in order: the quit command's stop, the window close,
// and the emergency stop of the exception policy.
#include <QString>

namespace qr {

class Shell;

// The file-log line of the program's end, whichever way it ends.
inline const QString QuitLogLine = QStringLiteral("Quit TALVO Quantrove");

// Stop markers on every data-module timer and the main window's alarm scan
// and outbox dispatcher, then all of them disabled.
void stopAllDataModuleTimers(Shell& shell);
// Everything the quit command stops before the window closes.
void stopForQuit(Shell& shell);
// The window close: stops again, releases the run-time state, clears the
// error record and closes the configuration database.
void closeWindow(Shell& shell);
// The history workers' end, bounded whatever the server's speed: the
// writer's last try with what is queued (kept for the next start), then
// every history connection still waiting is cut. The close does it, and the
// shell's end when the close did not come (a second call adds nothing).
void endHistoryWork(Shell& shell);
// Stops every worker at once; the caller ends the program.
void emergencyStop(Shell& shell);
// The companion server goes with the program: the device writes end first
// (none begins any more, the log says how many were not sent), then the
// server is asked to go.
void endDeviceServer(Shell& shell);

} // namespace qr
