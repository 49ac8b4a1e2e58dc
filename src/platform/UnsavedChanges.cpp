/*
 * Asks once whether to save changed values and runs save or discard by the answer; any answer
 * other than Yes or No, such as Cancel, throws StayWithChanges.
 */
#include "platform/UnsavedChanges.h"

#include "platform/Dialogs.h"

namespace qr {

QString unsavedChangesText(const QString& what)
{
    return QStringLiteral("The changes on \"%1\" are not saved. Save them now?").arg(what);
}

void askToSaveChanges(Dialogs& boxes, const QString& what, bool changed, const std::function<void()>& save,
                      const std::function<void()>& discard)
{
    if (!changed) return;
    switch (boxes.askSaveChanges(unsavedChangesText(what))) {
    case Answer::Yes:
        save();
        return;
    case Answer::No:
        discard();
        return;
    default:
        throw StayWithChanges{};
    }
}

} // namespace qr
