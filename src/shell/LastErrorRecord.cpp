#include "shell/LastErrorRecord.h"

#include "platform/LoadWhenFree.h"
#include "platform/LockTries.h"
#include "platform/ShortBusyWait.h"
#include "shell/SettingsRows.h"
#include "shell/Shell.h"

#include <functional>

namespace qr {

namespace {

const QString LookName = QStringLiteral("ErrorRecordWaitsForTheFile");

// write gives false when the row was not written, and tells through its
// second argument whether a lock was the cause.
void writeWhenFree(Shell& s, std::function<bool(QSqlDatabase, bool*)> write)
{
    MainWindow& w = *s.main;
    endLookUntilFree(&w, LookName);
    // True when nothing is left to wait for: written, or failed for another
    // reason than a lock (that one is not tried again). A lock is tried
    // again once the file is free, also when its holder let go between the
    // failure and a look at the file: a reader of a moment must not cost
    // the record (a clear lost sends the next start into safe mode).
    auto attempt = [&w, write = std::move(write)] {
        const QSqlDatabase db = w.DASHBOARD();
        if (!db.isOpen()) return true; // the program is ending
        // a hold fails the statement after a pause of one quick try instead
        // of the busy time-out; a reader of a moment is waited out in it
        const ShortBusyWait quickWait(db, LockTries::QuickPauseMs);
        bool locked = false;
        return write(db, &locked) || !locked;
    };
    if (attempt()) return;
    // The write itself is the look, not a look at the file first: a look
    // takes the file for held while any reader has it, and readers of a
    // moment that follow one another keep it so for as long as they read,
    // while the write, which keeps new readers out as it waits, gets
    // through once the ones reading now are done.
    lookUntilFree(&w, LookName, QString(), attempt);
}

} // namespace

void recordErrorWhenFree(Shell& s, const QString& message)
{
    writeWhenFree(s, [message](QSqlDatabase db, bool* locked) { return settings::recordLastKnownError(db, message, locked); });
}

void clearErrorWhenFree(Shell& s)
{
    writeWhenFree(s, [](QSqlDatabase db, bool* locked) { return settings::clearLastKnownError(db, locked); });
}

void endErrorRecordWait(Shell& s)
{
    if (s.main) endLookUntilFree(s.main.get(), LookName);
}

} // namespace qr
