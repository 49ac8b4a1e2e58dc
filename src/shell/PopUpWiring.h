#pragma once
// The pop-up panel windows as the program opens them: what they use of the
// main window (its values, write paths, login, banner, data-log viewer and
// quit command) and the one open function every opener goes through.
#include "dashboard/PopUpRequest.h"
#include "popup/TForm18.h"

#include <functional>

namespace qr {

class Shell;
struct EditorContext;

// What a pop-up window of this program uses of the main window.
PopUpServices popUpServices(Shell& shell);

// Opens the pop-up panel of g by the opening contract: modal (the main
// tick's request, a main-dashboard link) or non-modal (an event action).
void openPopUpWindow(Shell& shell, const PopUpRequestGeometry& g, bool modal);

// The editor's modal preview; writeBack hears where it was left.
void previewPopUpWindow(Shell& shell, const PopUpRequestGeometry& g,
                        std::function<void(const PreviewPlace&)> writeBack);

// Fills the editor's pop-up preview from PreviewPopUp.
void wirePopUpPreview(Shell& shell, EditorContext& context);

// Fills ClosePopUps and PreviewPopUp.
void wirePopUps(Shell& shell);

} // namespace qr
