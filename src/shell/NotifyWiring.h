#pragma once
// The outbox dispatcher on the main window's TimeEmail timer.
namespace qr {
class Shell;
void wireOutbox(Shell& shell);
} // namespace qr
