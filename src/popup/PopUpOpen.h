#pragma once
// The one way a pop-up panel window is opened, whoever asks: the main tick's
// deferred request (a right click), a link on the main dashboard, an event
// action, a link inside a pop-up and the editor's preview.
#include "dashboard/PopUpRequest.h"
#include "popup/TForm18.h"

#include <functional>

namespace qr {

struct PopUpOpening {
    PopUpRequestGeometry place; // IDPanel and the window's size and place (0,0: centred)
    bool modal = true;          // modal: returns when the window has closed
    bool preview = false;       // the editor's preview (LayoutPreview)
    std::function<void(const PreviewPlace&)> writeBack; // a preview's place when it closes
};

// A panel that does not exist opens nothing: the operator is told
// (popUpPanelMissing) and none is returned. Otherwise NextPopUpPanel := IDPanel; the window is created (and builds that panel);
// then LayoutPreview, FreeWhenClosed and PopUpPanelID are set, the size
// applied and the window centred on the main window (place 0,0) or put at
// the place; then shown. A modal window is run and freed before this
// returns (none is returned); a non-modal one frees itself when closed and
// is returned (opened from inside a modal window it stays reachable above
// that window, still without making its opener wait).
TForm18* openPopUpPanel(const PopUpServices& services, const PopUpOpening& opening);

// Closes every open pop-up panel window (the editor opens only over a
// runtime with none left running).
void closePopUps();

} // namespace qr
