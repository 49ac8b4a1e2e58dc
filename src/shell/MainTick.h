#pragma once
// The main window's 80 ms tick: gated while the shell is busy, halted or the
// editor is open; shows a recorded error once, then clears the record.
namespace qr {

class Shell;

void TimeEventTimer(Shell& shell);

} // namespace qr
