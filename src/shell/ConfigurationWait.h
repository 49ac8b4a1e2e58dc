#pragma once
// Work that waits while another program holds the configuration file: a
// timer of the main window looks every few seconds, without waiting for the
// lock, whether the file is free, and then lets the work go on. The looking
// ends when the work says that nothing waits any more, when the editor is
// entered or the runtime halted, or when a later wait of the same name
// replaces it.
#include <QString>
#include <functional>

namespace qr {

class Shell;

// goOn runs once a look finds the file free and returns true when nothing
// waits any more; halted runs when the editor's entry or a halt ends the
// looking first.
void waitForConfiguration(Shell& shell, const QString& name, std::function<bool()> goOn, std::function<void()> halted);
// Ends the looking of that name, if any.
void endWaitForConfiguration(Shell& shell, const QString& name);

} // namespace qr
