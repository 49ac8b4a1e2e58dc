#pragma once
// The history viewers on the main window: "View Log" opens "View Data Log".
namespace qr {

class Shell;

void wireViewers(Shell& shell);

} // namespace qr
