#pragma once
// The event actions of the main window's event engine.
namespace qr {
class Shell;
void wireEventActions(Shell& shell);
} // namespace qr
