#pragma once
// A page or window whose values are stored only by its own Save, left with
// changes that Save has not stored (another page or tab, "Run Quantrove",
// "Quit Application", closing it, Esc): the user is asked whether to save
// them. Yes saves (a save that is refused throws with its box, and the user
// stays), No drops them, Cancel stays where the user was with the values as
// typed: StayWithChanges is thrown, which ends the way of leaving like any
// refusal but passes every guard without a box.
//
//     askToSaveChanges(boxes, QStringLiteral("Sirene Config"), row.changed(),
//                      [&] { row.post(); }, [&] { row.cancel(); });
#include <QString>
#include <functional>

namespace qr {

class Dialogs;

// The user chose to stay with the changes: no fault, nothing to show.
struct StayWithChanges {};

// The question's text for the page or window called `what`.
QString unsavedChangesText(const QString& what);

// Asks nothing when nothing changed.
void askToSaveChanges(Dialogs& boxes, const QString& what, bool changed, const std::function<void()>& save,
                      const std::function<void()>& discard);

} // namespace qr
