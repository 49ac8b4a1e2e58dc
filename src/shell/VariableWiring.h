#pragma once
// The variable dialogs' services over the running program: the
// configuration and companion databases, the device link's flag, the
// history settings, the main window's widgets and its wave player.
#include "editor/variables/VariableDialogServices.h"

#include <memory>

namespace qr {

class Shell;

std::shared_ptr<VariableDialogServices> makeVariableDialogServices(Shell& shell);

// "Set As Default Value For This Tag" of the keypad dialogs: the value is
// posted as the variable's default through the variable rules.
void postDefaultValue(Shell& shell, const QString& name, const QString& value);

} // namespace qr
