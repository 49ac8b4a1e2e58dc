#pragma once
// Work that waits while another program holds the configuration file goes on
// once the file is free: a timer looks every few seconds, without waiting
// for the lock, whether the file is free, and then lets the work go on. The
// start, "Run Quantrove" and the windows and pages that read the file all
// wait this one way.
#include <QString>
#include <functional>

class QObject;
class QWidget;

namespace qr {

// Looks every two seconds whether the file at path is free; once it is,
// runs goOn, which returns true when nothing waits any more (the looking
// ends) or false to look on. The looking is a timer child of owner named
// name, so it ends with owner, and a later look of the same name (one that
// goOn itself starts, say) replaces it. Before each look, stillWanted (when
// given) says whether anyone still waits; when it says no the looking ends
// and gaveUp (when given) runs. With an empty path goOn runs at each look
// without a look at the file first: goOn's own try is then the look.
void lookUntilFree(QObject* owner, const QString& name, const QString& path, std::function<bool()> goOn,
                   std::function<bool()> stillWanted = {}, std::function<void()> gaveUp = {});
// Ends the looking of that name, if any.
void endLookUntilFree(QObject* owner, const QString& name);

// A window or page whose rows could not be read because another program
// holds the file: runs load; an exception goes to the exception policy (its
// box) as any other. When it came of another program holding the file at
// path, load runs again once the file is free, for as long as owner is
// shown (a later show loads by itself). True when load ran through.
bool loadWhenFree(QWidget* owner, const QString& path, std::function<void()> load);

} // namespace qr
