#pragma once
// What happens to an exception that reached the top: always a file-log line;
// then, by class and state, a banner line, an emergency stop, a record for the
// next start (SafeMode) with the program ended, or - while the shell is busy
// starting, restarting or switching - a screen that is uncovered, the error
// shown and the program left running so that quit stays possible. In the
// editor the error is shown and the editor stays open as it was. A statement
// that met another program's hold on the configuration file (a window, a
// button, the editor's entry) never ends the program: the box says that the
// file is held and the program goes on.
#include "platform/ExceptionGuard.h"

#include <functional>

namespace qr {

class Shell;

// How the program ends (tests replace it to observe the end).
using ProgramEnd = std::function<void(int exitCode)>;

void installExceptionPolicy(Shell& shell, ProgramEnd end);
// The file-log line every handled exception leaves: "Exception! " + class + ": " + message.
void logException(const CaughtError& error);
void MyException(Shell& shell, const CaughtError& error, const ProgramEnd& end);

// The box text for an error that another program's hold on the configuration
// file caused (that the file is held, then the error's own words); empty
// when the error has another cause.
QString heldFileMessage(const CaughtError& error);
// Shows a box about the held file unless one is open already.
void showHeldBox(const QString& text);

// Gets a busy shell back to a state from which the operator can go on or
// quit: the cover snapshot hidden, the dashboard shown, the main tick running.
void recoverFromBusyFailure(Shell& shell, const CaughtError& error);

} // namespace qr
