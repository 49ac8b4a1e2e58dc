#pragma once
// The configuration database "Quantrove.mdb" and the companion database
// "TALVO.mdb" are SQLite files. They are opened by absolute path exactly as
// named and never created by the program: a missing file is an error.
#include <QSqlDatabase>
#include <QString>

namespace qr {

class ConfigDatabase {
public:
    // Opens path under the connection name; throws EDatabaseError with a clear
    // message when the file is missing, unreadable or not a database.
    // busyTimeoutMs: how long a statement waits for another process's lock.
    //
    // The connection knows the SQL function caseless(text): the text's
    // lower-case form by QString::toLower without the blanks around it, the
    // rule the run time matches names by (registry/CaselessName: "Tank " is
    // "Tank", so rows an older version stored with blanks are still found). Statements that look
    // a name up compare "caseless(Notes) = caseless(?)": the columns'
    // COLLATE NOCASE folds the ASCII letters only, so "Ölstand" and
    // "ölstand" would be two names to it and one to the run time.
    static QSqlDatabase open(const QString& connectionName, const QString& path, int busyTimeoutMs = 2000);
    static void close(const QString& connectionName);
    // The file a connection opened by open() works on (for a second
    // connection to the same file).
    static QString pathOf(const QSqlDatabase& db);

    // True when another program holds the file so that a write would have
    // to wait (an exclusive or write lock, or a read kept open, which a
    // commit waits for): asked at once, without waiting, on a connection of
    // its own. A statement of this process left unfinished counts as well. A file that is missing or no database is not
    // "held"; its own error shows where it is used.
    static bool isHeld(const QString& path);
    // The same look, taken for another program only when none of the
    // program's own writes (its writer threads hold the file too, on a
    // loaded machine for many ticks) was under way during it. With more
    // than one look: held once LockTries::QuickTries looks in a row,
    // LockTries::QuickPauseMs apart, say so; not held when the file is
    // free at a look or when `looks` looks kept meeting the program's own.
    static bool isHeldByAnother(const QString& path, int looks = 1);
    // True when a database message tells of another program's lock.
    static bool isLockError(const QString& text);
    // True when a statement's failure (class name and message as the
    // exception carries them) comes of another program holding the file: a
    // database error in SQLite's words for a lock it waited on in vain (the
    // holder may have let go since). Any other failure is the statement's
    // own, whoever happens to have the file at the moment.
    static bool isHeldFailure(const QString& className, const QString& message);
    // The sentence every box about a held configuration file starts with.
    static QString heldText();
    // The box for a statement's failure that comes of another program
    // holding the file: that sentence, what to do, and the database's own
    // words. Empty when the failure has another cause.
    static QString heldFailureText(const QString& className, const QString& message);
};

} // namespace qr
