/*
 * Picks the context's own boxes or the program's, through boxesOr.
 */
#include "editor/EditorContext.h"

#include "platform/Dialogs.h"

namespace qr {

Dialogs& EditorContext::boxes() const { return boxesOr(dialogs); }

} // namespace qr
