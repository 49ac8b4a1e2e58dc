/*
 * Connects the dashboard's toggles and clicks to the shell through ClickWindows callbacks, and
 * holds the login and pop-up request those clicks share. Flags are read through lambdas, so each
 * click sees the current TagInitFlags_ value, not one taken at wiring time.
 */
#include "shell/OperatorInputs.h"

#include "dashboard/OperatorClicks.h"
#include "dashboard/PanelHost.h"
#include "dashboard/ToggleWrites.h"
#include "platform/Dialogs.h"
#include "shell/AlarmWiring.h"
#include "shell/Shell.h"
#include "shell/VariableWiring.h"
#include "shell/ViewerWiring.h"

namespace qr {

bool linkLogin(Shell& s)
{
    MainWindow& w = *s.main;
    const LoginResult login = operatorLogin(w.DASHBOARD(), s.windows.askLogin);
    // A cancel ends quietly with false; only a refusal gets an error box.
    if (login.outcome == LoginOutcome::Cancelled) return false;
    const QString refused = loginRefusalText(login);
    if (!refused.isEmpty()) {
        Dialogs::instance().message(BoxKind::Error, refused);
        return false;
    }
    w.state.OperatorName = login.user;
    w.registry.setOperator(login.user);
    return true;
}

void raisePopUpRequest(Shell& s, const PopUpRequestGeometry& g)
{
    RunState& st = s.main->state;
    // The request flag is raised last, so whatever acts on it finds the panel id and geometry
    // already filled.
    st.NextPopUpPanel = g.IDPanel;
    s.PopUpRequestGeometry_ = g;
    st.requests.PopUpRequest = true;
}

void wireOperatorInputs(Shell& s, PanelHost& host)
{
    MainWindow& w = *s.main;
    auto toggles = ToggleWrites::install(host, *s.writePaths, [&w] { return w.TagInitFlags_.EnableEvent; });
    ClickWindows c;
    c.lockPanel = [&w] { return w.TagInitFlags_.LockPanel; };
    c.login = [&s] { return linkLogin(s); };
    c.showPopUpPanel = [&s](const PopUpRequestGeometry& g) {
        // Window callbacks may be unset; then the click does nothing.
        if (s.windows.showPopUpPanel) s.windows.showPopUpPanel(g, g.centred());
    };
    c.showChartWindow = [&s] {
        if (s.windows.showChartWindow) s.windows.showChartWindow();
    };
    c.openDataLog = [&w] { openDataLogViewer(w); };
    c.openAlarmLog = [&s] {
        if (s.alarms) s.alarms->alarmLog.TopBarClick();
    };
    c.quit = [&w] { w.quitCommand(); };
    c.requestPopUp = [&s](const PopUpRequestGeometry& g) { raisePopUpRequest(s, g); };
    c.notebookWidth = [&w] { return w.notebookWidth(); };
    c.saveDefaultValue = [&s](const QString& name, const QString& value) { postDefaultValue(s, name, value); };
    c.centreOn = &w;
    // The toggles and callbacks are moved into the click handler, which holds them from here on.
    OperatorClicks::install(host, *s.writePaths, std::move(toggles), std::move(c));
}

} // namespace qr
