#pragma once
// A login against the user table TagUser: the row is found by its user name,
// the password checked against the stored salted hash in constant time. A row
// that still holds a plain-text password matches once and is re-hashed. An
// empty password never matches. The operator logins compare the password as
// typed; the built-in broker's logins trim both sides first.
#include <QSqlDatabase>
#include <QString>

namespace qr {

struct TagUserLogin {
    bool found = false;    // a row has that user name
    bool accepted = false; // and the password matches
    QString userName;      // the row's user name
    bool canWrite = false; // the row's CanWrite
};

// Throws EDatabaseError when the table cannot be read.
TagUserLogin checkTagUser(QSqlDatabase db, const QString& user, const QString& password, bool trimmed = false);

} // namespace qr
