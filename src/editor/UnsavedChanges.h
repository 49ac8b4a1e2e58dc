#pragma once
// A page or window whose fields only its own Save stores, left while they
// hold changes not saved: the user says whether to save them, discard them
// or stay. Saving or discarding lets the way out (a page switch, "Run
// Quantrove", the quit) go on; staying stops it where it is, without a
// further box, with the page and what was typed on it as they were.
#include <QString>
#include <functional>

namespace qr {

// Asks `question` (Save / Discard / Cancel). A save that fails (a held file)
// throws its own error, and the user stays as well.
void saveDiscardOrStay(const QString& question, const std::function<void()>& save, const std::function<void()>& discard);

} // namespace qr
