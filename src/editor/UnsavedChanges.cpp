/*
 * Maps the answer of the save-changes box to the caller's save or discard callback, and any other
 * answer to a silent abort.
 */
#include "editor/UnsavedChanges.h"

#include "platform/SilentAbort.h"
#include "platform/Dialogs.h"

namespace qr {

void saveDiscardOrStay(const QString& question, const std::function<void()>& save, const std::function<void()>& discard)
{
    switch (Dialogs::instance().askSaveChanges(question)) {
    case Answer::Yes: save(); return;
    case Answer::No: discard(); return;
    default: throw abortSilently();
    }
}

} // namespace qr
