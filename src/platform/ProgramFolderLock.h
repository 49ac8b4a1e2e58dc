#pragma once
// One program per program folder. A running program holds an exclusive lock
// on the folder itself (flock on the folder's own descriptor): the system
// drops it when the program ends in any way, kill -9 included, so no stale
// mark is ever left to guess about, and taking it writes nothing. The
// descriptor is not inherited by the programs this one starts, so a
// companion server left running after a crash does not keep the folder.
#include <QString>

namespace qr {

class ProgramFolderLock {
public:
    enum class Result {
        Taken,   // this program holds the folder now
        InUse,   // another running program holds it
        Unknown, // the lock could not be asked (no such folder, a file system without locks)
    };
    // Takes the lock without waiting, for the rest of this program's life.
    // On Unknown, *error says why.
    static Result take(const QString& programFolder, QString* error = nullptr);
    // The box of a start refused because the folder is in use.
    static QString inUseText(const QString& programFolder);
};

} // namespace qr
