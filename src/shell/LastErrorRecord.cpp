#include "shell/LastErrorRecord.h"

#include "platform/ConfigDatabase.h"
#include "platform/LoadWhenFree.h"
#include "platform/ShortBusyWait.h"
#include "shell/SettingsRows.h"
#include "shell/Shell.h"

#include <functional>

namespace qr {

namespace {

const QString LookName = QStringLiteral("ErrorRecordWaitsForTheFile");

void writeWhenFree(Shell& s, std::function<bool(QSqlDatabase)> write)
{
    MainWindow& w = *s.main;
    endLookUntilFree(&w, LookName);
    const QString path = s.configPath();
    // True when nothing is left to wait for: written, or failed for another
    // reason than a hold (that one is not tried again).
    auto attempt = [&w, path, write = std::move(write)] {
        const QSqlDatabase db = w.DASHBOARD();
        if (!db.isOpen()) return true; // the program is ending
        {
            // a hold fails the statement at once instead of after the busy time-out
            const ShortBusyWait noWait(db, 0);
            if (write(db)) return true;
        }
        return !ConfigDatabase::isHeld(path);
    };
    if (attempt()) return;
    lookUntilFree(&w, LookName, path, attempt);
}

} // namespace

void recordErrorWhenFree(Shell& s, const QString& message)
{
    writeWhenFree(s, [message](QSqlDatabase db) { return settings::recordLastKnownError(db, message); });
}

void clearErrorWhenFree(Shell& s)
{
    writeWhenFree(s, [](QSqlDatabase db) { return settings::clearLastKnownError(db); });
}

void endErrorRecordWait(Shell& s)
{
    if (s.main) endLookUntilFree(s.main.get(), LookName);
}

} // namespace qr
