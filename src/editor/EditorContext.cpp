#include "editor/EditorContext.h"

#include "platform/Dialogs.h"

namespace qr {

Dialogs& EditorContext::boxes() const { return dialogs ? *dialogs : Dialogs::instance(); }

} // namespace qr
