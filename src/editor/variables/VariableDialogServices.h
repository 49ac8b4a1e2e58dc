#pragma once
// What the variable picker and editor need from the running program: the
// variable rules with their hooks, and the editor's hooks. The shell makes
// one when the editor opens; the dashboard editor opens the dialogs with it:
//
//     TForm2 picker(*services.repository, parent);
//     TForm21 editor(*services.repository, services.editorHooks, parent);
#include "editor/variables/TForm21.h"
#include "editor/variables/VariableRepository.h"

#include <memory>

namespace qr {

struct VariableDialogServices {
    std::unique_ptr<VariableRepository> repository;
    VariableEditorHooks editorHooks;
};

} // namespace qr
