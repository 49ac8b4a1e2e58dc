#pragma once
// Plugs the operator's inputs into the main window's dashboard: the toggles,
// the clicks and links with their login, the value-box dialogs, the right
// click's pop-up request and the choosing inputs.
#include "dashboard/PopUpRequest.h"

namespace qr {

class PanelHost;
class Shell;

void wireOperatorInputs(Shell& shell, PanelHost& host);

// The login of a link or right click (TForm27): its refusals are told in an
// error box; a success makes the entered user the operator in both value
// lists. True when it succeeded.
bool linkLogin(Shell& shell);

// Asks the main tick to open the pop-up panel g names at its place: a right
// click and an event's pop-up link both come this way.
void raisePopUpRequest(Shell& shell, const PopUpRequestGeometry& g);

} // namespace qr
