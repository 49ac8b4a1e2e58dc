/*
 * Runs each configuration-file wait as a named look owned by the main window, continuing only
 * while the editor is closed and the runtime not halted.
 */
#include "shell/ConfigurationWait.h"

#include "platform/LoadWhenFree.h"
#include "shell/Shell.h"

namespace qr {

void endWaitForConfiguration(Shell& s, const QString& name)
{
    // Without a main window there is no look to end.
    if (s.main) endLookUntilFree(s.main.get(), name);
}

void waitForConfiguration(Shell& s, const QString& name, std::function<bool()> goOn, std::function<void()> halted)
{
    lookUntilFree(
        s.main.get(), name, s.configPath(), std::move(goOn),
        [&s] {
            const RunState& st = s.main->state;
            return !st.DesignMode && !st.RuntimeHalted;
        },
        std::move(halted));
}

} // namespace qr
