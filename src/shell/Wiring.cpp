#include "shell/Wiring.h"

#include "shell/Shell.h"

namespace qr {

void wireSubsystems(Shell& shell)
{
    (void)shell; // each subsystem adds its operations here as it is built
}

} // namespace qr
