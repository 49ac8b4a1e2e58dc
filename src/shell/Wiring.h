#pragma once
// Plugs the subsystems' operations into the shell's services.
namespace qr {
class Shell;
void wireSubsystems(Shell& shell);
} // namespace qr
