#pragma once
// A login against the user table TagUser: the row is found by its user name,
// the password checked against the stored salted hash in constant time. A row
// that still holds a plain-text password matches once and is re-hashed. An
// empty password never matches. The operator logins compare the password as
// typed; the built-in broker's logins trim both sides first.
//
// The three steps are also offered one by one for a caller that must not
// wait for the password check (it costs a hundred milliseconds or so): the
// row is read where the database lives, the check runs on any thread, and
// the re-hash is stored back where the database lives.
#include <QSqlDatabase>
#include <QString>

namespace qr {

struct TagUserLogin {
    bool found = false;    // a row has that user name
    bool accepted = false; // and the password matches
    QString userName;      // the row's user name
    bool canWrite = false; // the row's CanWrite
};

struct TagUserRow {
    bool found = false;
    qint64 rowid = 0;
    QString userName;
    QString stored; // the stored password (a hash, or an older plain text)
    bool canWrite = false;
};

struct PasswordCheck {
    bool accepted = false;
    QString rehash; // the hash to store in place of a plain text that matched
};

// Throws EDatabaseError when the table cannot be read.
TagUserRow findTagUser(QSqlDatabase db, const QString& user);
// Thread-safe; costs the full key derivation for a stored hash.
PasswordCheck checkPassword(const QString& password, const QString& stored, bool trimmed);
// Replaces the row's plain text by its hash unless the row changed meanwhile.
void storeRehash(QSqlDatabase db, qint64 rowid, const QString& stored, const QString& hash);

// Throws EDatabaseError when the table cannot be read.
TagUserLogin checkTagUser(QSqlDatabase db, const QString& user, const QString& password, bool trimmed = false);

} // namespace qr
